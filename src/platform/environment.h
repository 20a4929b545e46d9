// The seam between the run and the machine: files and the two text streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/console.h"
#include "report/errors.h"
#include "text/byte_source.h"

namespace mchpack::platform {

// Files are read through a buffer of this size. A large file goes through it as fast as through
// 64 KiB (a 256 MiB raster listing: 0.32 s either way), while a conversion touches fewer pages of
// memory, which came each by a page fault when this was measured (45 in all, from 55): a real-size
// conversion was 2.6 and 3.7 % faster than with 64 KiB, in two runs of 400 alternating rounds. At
// 4 KiB large files slow down by a sixth.
inline constexpr std::size_t kLargeFileChunk = std::size_t{8} * 1024;

// Receives the bytes of a file in order, a chunk at a time; returns false when it wants no more.
using ChunkHandler = std::function<bool(std::string_view)>;

// The path of `name` inside `directory`. A slash separates them; on Windows a backslash that ends
// the directory does too, while on POSIX systems a backslash is an ordinary character of a name.
std::string pathIn(std::string_view directory, std::string_view name);

// A file's name within its directory, and its bytes.
struct NamedFile {
    std::string_view name;
    std::span<const std::uint8_t> bytes;
};

// A file opened for reading a piece at a time.
using FileReader = text::ByteSource;

class Environment : public report::Console {
public:
    // The size of the file of that name, or nothing when there is none; a directory does not
    // count, a link counts by its target.
    virtual std::optional<std::uint64_t> fileSize(std::string_view name) = 0;
    // Whether a file of that name exists, by the same rules.
    bool fileExists(std::string_view name) { return fileSize(name).has_value(); }
    // Whether that name is a directory, or a link to one.
    virtual bool isDirectory(std::string_view name) = 0;
    // Opens the file read-only, reads it into `buffer`, at most the whole buffer at a time, hands
    // each chunk to `handler` as a view into `buffer`, and closes it. The caller picks the buffer,
    // so that one buffer can serve all of a run's reads. Gives false, having handed over nothing,
    // when there is no file of that name by the rules of fileExists; a reader that wants to know
    // it first need not ask. Throws report::FileFailure when the file is there but cannot be
    // opened, read or closed.
    [[nodiscard]] virtual bool readFile(std::string_view name, std::span<char> buffer, const ChunkHandler& handler) = 0;
    // From now on, readFile refuses, before it reads a byte, any name that is no plain file (a
    // FIFO, a device, a socket) with report::FileFailure of cause NotAFile, rather than reading it
    // (and waiting, perhaps for ever, for a FIFO's writer); a directory is still no file at all.
    // And replaceFile and createFile refuse alike, before they write a byte, to replace anything
    // but a plain file, or to write through a link to a name where nothing is.
    void keepToPlainFiles() { plainFilesOnly_ = true; }
    bool keepsToPlainFiles() const { return plainFilesOnly_; }
    // Opens the file for reading a piece at a time: nothing where there is no file of that name by
    // the rules of fileExists; report::FileFailure where it is there but cannot be opened, or is
    // no plain file (cause NotAFile, a directory too), whatever keepToPlainFiles says. Here, for
    // an environment whose files are in memory, the file is read whole first.
    virtual std::unique_ptr<FileReader> openFile(std::string_view name) {
        if (isDirectory(name)) {
            throw report::FileFailure(report::FileOperation::Open, report::FailureCause::NotAFile,
                                      report::filled(report::kNotAPlainFile, {report::kKindDirectory}));
        }
        std::string bytes;
        std::array<char, kLargeFileChunk> buffer{};
        const bool there = readFile(name, buffer, [&](std::string_view chunk) {
            bytes.append(chunk);
            return true;
        });
        if (!there) return nullptr;
        return std::make_unique<text::HeldSource>(std::move(bytes));
    }
    // Replaces the content of the file by `bytes`, all or nothing: on failure it throws
    // report::FileFailure and the former content stays.
    virtual void replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
    // Puts a new file of that name in place, all or nothing, where nothing of that name is there at
    // the moment it is put in place: a file that was made there meanwhile, by anyone, is never
    // replaced, and the call throws report::FileFailure with cause Exists. A link is followed, as
    // replaceFile follows it. Other failures are thrown as replaceFile throws them.
    virtual void createFile(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
    // replaceFile where `replace` says so, createFile otherwise.
    void putFile(std::string_view name, std::span<const std::uint8_t> bytes, bool replace) {
        if (replace) {
            replaceFile(name, bytes);
        } else {
            createFile(name, bytes);
        }
    }
    // Makes the directory and any of its parents that are missing. Throws report::FileFailure
    // when one cannot be made or a part of the path is no directory.
    virtual void makeDirectories(std::string_view path) = 0;
    // Removes the file, if it is there; a failure is not reported.
    virtual void removeFile(std::string_view name) = 0;
    // Asks the machine to provide the pages of `memory` for writing now, all in one call, rather
    // than one page fault at a time as they are first written. A hint: it may do nothing, and it
    // changes no byte.
    virtual void prepareMemory(std::span<std::byte> /*memory*/) {}
    // Whether standard output is a terminal, where a line of progress can be drawn again in place.
    virtual bool outputIsTerminal() { return false; }
    // Draws `line` over the progress line drawn before, on a terminal; an empty line clears it.
    virtual void showProgress(std::string_view /*line*/) {}
    // Puts the files into `directory`, which exists, as one set: whenever the call ends, and however
    // (a kill or a power cut included, where the system allows), the directory holds either all of
    // the files as they were or all of them as given, each synced to the disk before it counts. Its
    // other files stay. Throws report::FileFailure as replaceFile throws it. Here, for an
    // environment that cannot do better, the files are replaced one at a time.
    virtual void replaceFileSet(std::string_view directory, std::span<const NamedFile> files) {
        for (const NamedFile& file : files) replaceFile(pathIn(directory, file.name), file.bytes);
    }

private:
    bool plainFilesOnly_ = false;
};

}  // namespace mchpack::platform
