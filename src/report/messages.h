// The converter's own texts: file names, messages and report lines, exactly as they are printed.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mchpack::report {

// Input and output files, always in the current directory.
inline constexpr std::string_view kRasterListing = "output.png.rp";
inline constexpr std::string_view kInitListing = "output.png.rp.ini";
inline constexpr std::string_view kPmgListing = "output.png.pmg";
inline constexpr std::string_view kBitmapFile = "output.png.mic";
inline constexpr std::string_view kOutputFile = "output.mch";

// Every line on standard output and standard error ends with these two bytes.
inline constexpr std::string_view kLineEnd = "\r\n";

// The missing-file report: an empty line, then this text, the file name and a closing quote.
inline constexpr std::string_view kCannotOpenFile = "Cannot open file '";
inline constexpr std::string_view kCannotOpenFileEnd = "'";

// A register name that is not in the table: this line, then the name.
inline constexpr std::string_view kRegisterError = "Error";
// A load without "#": this text directly followed by the offending character, then the line.
inline constexpr std::string_view kLoadError = "Error ";

// The unhandled-error report on standard error.
inline constexpr std::string_view kUnhandledAt = "An unhandled exception occurred at $";
inline constexpr std::string_view kFramePrefix = "  $";
inline constexpr std::string_view kConvertErrorKind = "EConvertError";
inline constexpr std::string_view kInOutErrorKind = "EInOutError";
inline constexpr std::string_view kOutOfMemoryKind = "EOutOfMemory";
inline constexpr std::string_view kAccessDenied = "Access denied";
inline constexpr std::string_view kDiskFull = "Disk Full";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
// A label number that does not convert: the text from column 5 stands between these two.
inline constexpr std::string_view kInvalidIntegerStart = "\"";
inline constexpr std::string_view kInvalidIntegerEnd = "\" is an invalid integer";

// Warnings on standard error for instructions that have no slot in the table.
inline constexpr std::string_view kWarningScanLine = "Warning: scan line ";
inline constexpr std::string_view kWarningTooMany = " has more than 28 instructions; the rest are left out";
inline constexpr std::string_view kWarningPastEnd = " is past the last scan line 239; its instructions are left out";
// Printed once, in place of the warning for the eleventh distinct scan line past the table.
inline constexpr std::string_view kWarningPastEndSummed =
    "Warning: more scan lines past the last scan line 239 are left out; only the first 10 are named";

// A message pattern with each "{}" in turn replaced by the next of `values`; a "{}" left without a
// value stays as it is.
inline std::string filled(std::string_view pattern, std::initializer_list<std::string_view> values) {
    constexpr std::string_view kSlot = "{}";
    std::string text;
    const auto* value = values.begin();
    for (std::size_t at = 0;;) {
        const std::size_t slot = pattern.find(kSlot, at);
        if (slot == std::string_view::npos || value == values.end()) {
            text.append(pattern.substr(at));
            return text;
        }
        text.append(pattern.substr(at, slot - at)).append(*value++);
        at = slot + kSlot.size();
    }
}

// The words that join names into a list: "a, b and c".
inline constexpr std::string_view kListComma = ", ";
inline constexpr std::string_view kListAnd = " and ";

// The names as one list in those words.
inline std::string listOf(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += i + 1 == names.size() ? kListAnd : kListComma;
        text += names[i];
    }
    return text;
}

// Shared by mchunpack and mchview: what their messages say of standard output and of a file.
inline constexpr std::string_view kCannotWriteStdout = "cannot write to standard output: {}";
inline constexpr std::string_view kCannotReadBecause = "cannot read {}: {}; check that you may read it";
// The same, for a name that is no plain file: no rights would help.
inline constexpr std::string_view kCannotReadNotAFile = "cannot read {}: {}; name a file";
inline constexpr std::string_view kCannotRead = "cannot read {}: {}";
inline constexpr std::string_view kUnknownOption = "unknown option {}";

// mchunpack's texts. Its messages begin with the program's name; FILE and DIR stand for the
// names that the user gave.
inline constexpr std::string_view kUnpackName = "mchunpack";
inline constexpr std::array<std::string_view, 13> kUnpackHelp{
    "Usage: mchunpack [--force] FILE DIR",
    "       mchunpack --check FILE",
    "Reads FILE, a combined picture file of 30833 bytes as mchpack writes it, and writes the four",
    "files output.png.rp, output.png.rp.ini, output.png.pmg and output.png.mic into DIR (made when",
    "missing). Running mchpack in DIR then gives back FILE byte for byte.",
    "",
    "  --check    only read FILE and say whether mchpack can rebuild it",
    "  --force    replace those four files where DIR already holds them",
    "  --help     show this text",
    "  --version  show the version",
    "",
    "Exit status: 0 done, 1 FILE is not one that mchpack can rebuild, 2 a usage or file-system",
    "error.",
};
inline constexpr std::string_view kUnpackTryHelp =
    "Usage: mchunpack [--force] FILE DIR, or mchunpack --check FILE; "
    "mchunpack --help tells more.";
inline constexpr std::string_view kUnpackNotAFile = "there is no such file; check the name";
inline constexpr std::string_view kUnpackCheckTakesOneFile = "--check takes one FILE";
inline constexpr std::string_view kUnpackExpectedFileAndDir = "expected FILE and DIR";
inline constexpr std::string_view kUnpackCheckWithForce = "--check writes nothing to --force";
inline constexpr std::string_view kUnpackCannotMakeDirectory =
    "cannot make the directory {}: {}; choose another directory. Nothing was written.";
inline constexpr std::string_view kUnpackAlreadyHolds =
    "{} already holds {}; nothing was written. Give --force to replace them, or choose another directory.";
inline constexpr std::string_view kUnpackWrote = "Wrote {} into {}; mchpack run there rebuilds {}.";
// A failed write: the first line, then what is left, then the advice, in one message.
inline constexpr std::string_view kUnpackCannotWrite = "cannot write {}: {}. ";
inline constexpr std::string_view kUnpackNothingLeft = "Nothing of this run was left in {}.";
inline constexpr std::string_view kUnpackAlreadyReplaced = "Already replaced: {}; the other files are as they were.";
inline constexpr std::string_view kUnpackWriteAdvice = " {}hoose another directory, and run mchunpack again.";
// Something of a file's name that stood there when the file was put in place (made since the run
// looked for the four files, say): the first part of such a failed write, and its advice.
inline constexpr std::string_view kUnpackInTheWay =
    "{} was there when the run came to write it, and was not replaced. ";
inline constexpr std::string_view kUnpackInTheWayAdvice = " Choose another directory, or give --force to replace it.";
inline constexpr std::string_view kUnpackIsDirectory = "it is a directory; name the combined picture file in it";
inline constexpr std::string_view kUnpackRefused =
    "{} is not a file that mchpack can rebuild. Where it departs from one:";
inline constexpr std::string_view kUnpackRefusedAdvice =
    "Check that it is the file you meant: mchpack writes such files, and a change made to one since shows here.";
inline constexpr std::string_view kUnpackNothingWritten = "Nothing was written.";
inline constexpr std::string_view kUnpackOutOfMemory = "mchunpack: Out of memory";
inline constexpr std::string_view kUnpackRebuildable =
    "{}: a combined picture file that mchpack rebuilds byte for byte";

// mchview's texts. Its messages begin with the program's name; SOURCE, OUT and FILE stand for the
// names that the user gave.
inline constexpr std::string_view kViewName = "mchview";
// The image drawn from DIR is DIR/preview.png, or DIR/preview.blend.png for two frames.
inline constexpr std::string_view kViewPreviewName = "preview";
// An image drawn from FILE is named FILE with this suffix in place of the first, or added.
inline constexpr std::string_view kCombinedSuffix = ".mch";
inline constexpr std::string_view kImageSuffix = ".png";
// The image of two frames is named after the first, with this in place of kImageSuffix.
inline constexpr std::string_view kBlendImageSuffix = ".blend.png";
// The map of the differences from a source image is named after the image, with this in place of
// kImageSuffix.
inline constexpr std::string_view kDifferenceImageSuffix = ".difference.png";
// Sized by its lines, so that no line is left empty by a count too large.
inline constexpr auto kViewHelp = std::to_array<std::string_view>({
    "Usage: mchview [--force] [--scale N] [--palette FILE] [--blend yuv|rgb] [--source IMAGE [--difference MAP]] "
    "[-o OUT] SOURCE [SOURCE2]",
    "Draws a picture into a PNG image as the picture optimiser's model of the screen shows it.",
    "SOURCE is a combined picture file of 30833 bytes as mchpack writes it (only one that mchunpack",
    "accepts), or a directory holding output.png.rp, output.png.rp.ini, output.png.pmg and",
    "output.png.mic, which are converted in memory as mchpack run there would convert them; no",
    "output.mch is written.",
    "SOURCE and SOURCE2 are the two frames of a two-frame picture, which the machine shows in turn,",
    "one each video frame. Each is drawn as one SOURCE is; the image shows their blend, what the eye",
    "sees of the two as the optimiser models it (the flicker of a real screen is not drawn).",
    "",
    "  -o, --output OUT  write the image to OUT; by default SOURCE with .png in place of .mch (or",
    "                    with .png added), or SOURCE/preview.png for a directory; for two frames",
    "                    the same name with .blend.png in place of .png",
    "  --force           replace OUT where it exists",
    "  --scale N         draw each picture pixel 2N x N image pixels, N from 1 to 8; 1, the",
    "                    default, gives 320 x 240 pixels",
    "  --palette FILE    take the 256 colours from FILE, an .act or .pal palette: its first 768",
    "                    bytes are red, green, blue for each colour value (default: the optimiser's",
    "                    own palette)",
    "  --blend yuv|rgb   how two frames' colours mix: yuv, the default, as the optimiser mixes",
    "                    them; rgb, each of red, green and blue halved from the two frames' sum",
    "  --source IMAGE    compare the picture with IMAGE, the image it was made from (PNG, JPEG, BMP",
    "                    or GIF): IMAGE is stretched to the picture's 160 pixels by its scan lines",
    "                    (those of the bitmap listing, or 240), and the CIEDE2000 colour difference",
    "                    of each pixel is mapped into a second image, from black (none) to pale",
    "                    yellow (20 or more); prints the mean, the largest and the ten scan lines",
    "                    that differ most",
    "  --difference MAP  write that map to MAP; by default OUT with .difference.png in place of",
    "                    .png",
    "  --help            show this text",
    "  --version         show the version",
    "",
    "Exit status: 0 drawn, 1 SOURCE holds no picture to draw (the conversion in a directory stopped,",
    "or the file is not one that mchpack writes), 2 a usage or file-system error, 217 the conversion",
    "in a directory ended with an unhandled error. With two frames, the first frame that cannot be",
    "drawn gives the status, and nothing is written.",
});
inline constexpr std::string_view kViewTryHelp =
    "Usage: mchview [--force] [--scale N] [--palette FILE] [--blend yuv|rgb] [--source IMAGE [--difference MAP]] "
    "[-o OUT] SOURCE [SOURCE2]; "
    "mchview --help tells more.";
inline constexpr std::string_view kViewNoSuchSource = "there is no such file or directory; check the name";
inline constexpr std::string_view kViewExpectedSource = "expected SOURCE, a file or a directory";
inline constexpr std::string_view kViewOneSourceOnly = "expected one SOURCE, or two for a two-frame picture";
// The two ways of blending two frames, as --blend names them.
inline constexpr std::string_view kViewBlendYuv = "yuv";
inline constexpr std::string_view kViewBlendRgb = "rgb";
inline constexpr std::string_view kViewBadBlend = "--blend takes yuv or rgb, not {}";
inline constexpr std::string_view kViewBlendNeedsTwo = "--blend mixes two frames; give two SOURCEs";
// Which of two frames a message or a warning speaks of.
inline constexpr std::string_view kViewFirstFrame = "first frame";
inline constexpr std::string_view kViewSecondFrame = "second frame";
inline constexpr std::string_view kViewFrameNotDrawn =
    "the {} ({}) cannot be drawn, as above; a two-frame picture needs both, and nothing was written.";
inline constexpr std::string_view kViewDrewBlend = "Drew the blend ({}) of {} and {} into {}, {} x {} pixels.";
inline constexpr std::string_view kViewBadScale = "--scale takes a whole number from 1 to 8, not {}";
inline constexpr std::string_view kViewTakesNoValue = "{} takes no value";
inline constexpr std::string_view kViewNeedsValue = "{} needs a value";
inline constexpr std::string_view kViewNoSuchPalette =
    "cannot read the palette {}: there is no such file; check the name";
inline constexpr std::string_view kViewCannotReadPalette = "cannot read the palette {}: {}; check that you may read it";
inline constexpr std::string_view kViewPaletteNotAFile = "cannot read the palette {}: {}; name a file";
inline constexpr std::string_view kViewCannotWrite =
    "cannot write {}: {}. Nothing was drawn; {}name another file with -o.";
inline constexpr std::string_view kViewDrew = "Drew {} into {}, {} x {} pixels.";
inline constexpr std::string_view kViewRefusedAdvice =
    "Only a file that mchpack writes can be drawn; mchunpack --check tells the same about it.";
inline constexpr std::string_view kViewNotDrawn = "Nothing was drawn.";
inline constexpr std::string_view kViewOutOfMemory = "mchview: Out of memory";
inline constexpr std::string_view kViewConversionStopped = "{}: the conversion stopped, as above; nothing was drawn.";
inline constexpr std::string_view kViewOutputExists =
    "{} already exists; nothing was drawn. Give --force to replace it, or name another file with -o.";
inline constexpr std::string_view kViewOutputInTheWay =
    "{} was there when the image came to be written, and was not replaced; nothing was drawn. Give --force to "
    "replace it, or name another file with -o.";
inline constexpr std::string_view kViewOutputIsDirectory = "{} is a directory; name the image file to write with -o.";
inline constexpr std::string_view kViewDifferenceNeedsSource =
    "--difference names the map of the differences from --source IMAGE; give --source too";
inline constexpr std::string_view kViewMapIsImage =
    "the image and the map of the differences would both be {}; name another file with -o or --difference";
inline constexpr std::string_view kViewCannotReadSource = "cannot read the source image {}: {}";
inline constexpr std::string_view kViewNoSuchImage = "there is no such file; check the name";
inline constexpr std::string_view kViewMapped = "Mapped the differences into {}, {} x {} pixels.";
inline constexpr std::string_view kViewShortPalette =
    "{} is too short for a palette: it needs 768 bytes, red, green and blue for each of the 256 colour values; it "
    "has {}.";
// Scan lines whose instructions run past the free cycles of the line: named as mchpack names its
// scan lines, then summed up. The first slot names the frame, when there are two: kViewFrameOfWarning.
inline constexpr std::string_view kViewWarningOverlong =
    "Warning: {}scan line {} takes more than 57 processor cycles; the preview runs its last instructions after the "
    "line's last pixel";
inline constexpr std::string_view kViewWarningOverlongSummed =
    "Warning: {}more scan lines take more than 57 processor cycles; only the first 10 are named";
inline constexpr std::string_view kViewFrameOfWarning = "{} ({}): ";

// The measure of a picture against its source image, as mchview prints it and the page shows it.
inline constexpr std::string_view kDifferenceFigures = "Difference from {} (CIEDE2000): mean {}, largest {}";
inline constexpr std::string_view kDifferenceWorstLines = "Scan lines that differ most: {}";
inline constexpr std::string_view kDifferenceLine = "{} ({})";
// A name that is not a plain file, which the programs neither read nor replace: what it is instead.
inline constexpr std::string_view kNotAPlainFile = "it is {}, not a plain file";
inline constexpr std::string_view kKindFifo = "a FIFO";
inline constexpr std::string_view kKindDevice = "a device";
inline constexpr std::string_view kKindSocket = "a socket";
inline constexpr std::string_view kKindDirectory = "a directory";
inline constexpr std::string_view kKindDanglingLink = "a link to a file that does not exist";
// What to do about a failed write, by its cause, as the start of the advice that ends in the
// program's own "choose another directory" or "name another file": "free some space or ".
inline constexpr std::string_view kAdviceDiskFull = "free some space or ";
inline constexpr std::string_view kAdviceAccessDenied = "check that you may write there or ";
inline constexpr std::string_view kAdviceNoSuchFolder = "make the folder first or ";
inline constexpr std::string_view kAdviceReadOnly = "write to a file system that is not read-only or ";
// Why a source image cannot be read. FORMAT is PNG, JPEG, GIF or BMP.
inline constexpr std::string_view kSourceEmpty = "the file is empty";
inline constexpr std::string_view kSourceUnknownType = "it is not a PNG, JPEG, BMP or GIF image";
inline constexpr std::string_view kSourceEndsEarly = "the {} file ends early";
inline constexpr std::string_view kSourceDamaged = "the {} data is damaged ({})";
// The size, then the budget's limit.
inline constexpr std::string_view kSourceSideTooLarge = "the image is {} x {} pixels; at most {} a side";
inline constexpr std::string_view kSourcePixelsTooMany = "the image is {} x {} pixels; at most {} in all";
inline constexpr std::string_view kSourceNoPixels = "the image is {} x {} pixels; it has none to draw";
inline constexpr std::string_view kSourceTooManyScans = "the JPEG image has more than {} scans; at most {} are read";
inline constexpr std::string_view kSourceScansTooLarge =
    "the JPEG image's scans cover more than {} blocks of 8 x 8 pixels; at most so many are read";
inline constexpr std::string_view kSourceNeedsMemory =
    "the JPEG image needs more than {} MiB of memory to decode, beside its pixels";
inline constexpr std::string_view kSourceUnsupported = "it is a {} image of a kind that is not read ({})";
inline constexpr std::string_view kSourceNoImage = "the GIF file holds no image";
// A source that ends early but is drawn: its name, then what is missing.
inline constexpr std::string_view kSourceWarningEndsEarly = "Warning: the source image {} ends early: {}";
inline constexpr std::string_view kSourceMissingLines = "lines {} to {} of its {} are missing";
inline constexpr std::string_view kSourceMissingDetail = "some of its detail is missing";

// mchxex's texts. SOURCE, OUT and FILE stand for the names that the user gave.
inline constexpr std::string_view kXexName = "mchxex";
// The executable made from DIR is DIR/output.xex; from FILE, FILE with .xex in place of .mch. Of two
// frames it is named after the first, with .frames.xex, so that it is never taken for the first's own.
inline constexpr std::string_view kXexOutputName = "output";
inline constexpr std::string_view kXexSuffix = ".xex";
inline constexpr std::string_view kXexTwoFrameSuffix = ".frames.xex";
inline constexpr auto kXexHelp = std::to_array<std::string_view>({
    "Usage: mchxex [--force] [-o OUT] SOURCE [SOURCE2]",
    "Makes a picture into an Atari executable that shows it on the machine, as the picture optimiser's",
    "model of the screen draws it.",
    "SOURCE is a combined picture file of 30833 bytes as mchpack writes it (only one that mchunpack",
    "accepts), or a directory holding output.png.rp, output.png.rp.ini, output.png.pmg and",
    "output.png.mic, which are converted in memory as mchpack run there would convert them; no",
    "output.mch is written.",
    "SOURCE and SOURCE2 are the two frames of a two-frame picture, which the machine shows in turn,",
    "one each video frame.",
    "A one-frame picture runs on an Atari 400/800 of 48 KB and on any XL/XE, with BASIC in or out; a",
    "two-frame picture on a 64 KB XL/XE; both in PAL and in NTSC. The picture shows until a key,",
    "START, SELECT, OPTION or the joystick's button is pressed, and then the program returns to DOS.",
    "",
    "  -o, --output OUT  write the executable to OUT; by default SOURCE with .xex in place of .mch (or",
    "                    with .xex added), or SOURCE/output.xex for a directory; for two frames the",
    "                    same name with .frames.xex in place of .xex",
    "  --force           replace OUT where it exists",
    "  --help            show this text",
    "  --version         show the version",
    "",
    "Exit status: 0 written, 1 SOURCE holds no picture (the conversion in a directory stopped, or the",
    "file is not one that mchpack writes), or the picture does not fit the machine's memory; 2 a usage",
    "or file-system error; 217 the conversion in a directory ended with an unhandled error. With two",
    "frames, the first frame that cannot be read gives the status, and nothing is written.",
});
inline constexpr std::string_view kXexTryHelp =
    "Usage: mchxex [--force] [-o OUT] SOURCE [SOURCE2]; mchxex --help tells more.";
inline constexpr std::string_view kXexOutOfMemory = "mchxex: Out of memory";
inline constexpr std::string_view kXexWrote = "Wrote {} into {}, an Atari executable of {} bytes.";
inline constexpr std::string_view kXexWroteFrames =
    "Wrote the two frames {} and {} into {}, an Atari executable of {} bytes.";
inline constexpr std::string_view kXexNotWritten = "Nothing was written.";
inline constexpr std::string_view kXexConversionStopped = "{}: the conversion stopped, as above; nothing was written.";
inline constexpr std::string_view kXexFrameNotWritten =
    "the {} ({}) cannot be read, as above; a two-frame picture needs both, and nothing was written.";
inline constexpr std::string_view kXexRefusedAdvice =
    "Only a file that mchpack writes can be made an executable; mchunpack --check tells the same about it.";
inline constexpr std::string_view kXexOutputExists =
    "{} already exists; nothing was written. Give --force to replace it, or name another file with -o.";
inline constexpr std::string_view kXexOutputInTheWay =
    "{} was there when the executable came to be written, and was not replaced; nothing was written. Give "
    "--force to replace it, or name another file with -o.";
inline constexpr std::string_view kXexOutputIsDirectory = "{} is a directory; name the executable to write with -o.";
inline constexpr std::string_view kXexCannotWrite =
    "cannot write {}: {}. Nothing was written; {}name another file with -o.";
inline constexpr std::string_view kXexDoesNotFit =
    "the picture does not fit the machine's memory: {} needs {} bytes, and {} are free for it. Nothing was "
    "written.";
// Scan lines that the machine cannot show as the model draws them, named as mchpack names its scan
// lines, ten at most, then summed up. The first slot names the frame, when there are two.
inline constexpr std::size_t kXexNamedLines = 10;
inline constexpr std::string_view kXexWarningOverlong =
    "Warning: {}scan line {} takes more than 57 processor cycles; on the machine it shows only as near to the "
    "preview as 57 cycles allow";
inline constexpr std::string_view kXexWarningOneShort =
    "Warning: {}scan line {} takes 56 processor cycles, and no filler makes up the 57th; on the machine it "
    "differs from the preview";
inline constexpr std::string_view kXexWarningLeftOtherwise =
    "Warning: {}scan line {} starts from registers that a line above left otherwise than the preview; on the "
    "machine it differs from the preview";
inline constexpr std::string_view kXexWarningSummed =
    "Warning: {}{} more scan lines differ from the preview on the machine; only the first 10 are named";

// mchopt's texts. IMAGE and DIR stand for the names that the user gave, or DIR for the one made.
inline constexpr std::string_view kOptName = "mchopt";
inline constexpr auto kOptHelp = std::to_array<std::string_view>({
    "Usage: mchopt [--force | --resume] [-o DIR] [--seconds S] [--threads N] [--seed K] [--evaluations E]",
    "              [--checkpoint S] [--palette FILE] [--frames 1|2] [--dither none|diffusion|ordered] IMAGE",
    "Makes a picture for the machine from IMAGE (PNG, JPEG, BMP or GIF): the four files of a picture",
    "optimiser, output.png.rp, output.png.rp.ini, output.png.pmg and output.png.mic, in DIR, which",
    "mchpack, mchview, mchxex and the page take as they take any optimiser's. It searches for the",
    "scan lines' programs, the players and the bitmap whose picture, as mchview draws it, differs",
    "least from IMAGE stretched to 160 x 240 pixels (CIEDE2000, as mchview --source measures it).",
    "",
    "  -o, --output DIR  write the files into DIR; by default IMAGE's name without its extension",
    "  --force           start afresh where DIR already holds such files, replacing them",
    "  --resume          go on from the picture in DIR; the figure never ends worse than it was",
    "  --seconds S       search for S seconds (default 60); the longer, the nearer",
    "  --threads N       search on N threads (default: one a processor core)",
    "  --seed K          start the search's random choices from K (default 1)",
    "  --evaluations E   stop after about E scan-line evaluations; with --threads 1 and a seed,",
    "                    the same files on every run",
    "  --checkpoint S    write the best picture so far every S seconds (default 10)",
    "  --palette FILE    the 256 colours from FILE, an .act or .pal palette (default: the",
    "                    optimiser's own palette)",
    "  --frames 2        two pictures that the machine shows in turn, searched for the blend of the",
    "                    two (as mchview DIR/1 DIR/2 draws it) nearest IMAGE, in DIR/1 and DIR/2",
    "  --dither diffusion  choose the bitmap by error diffusion in CIELAB (one frame)",
    "  --dither ordered  aim at IMAGE with a fixed threshold pattern on its lightness",
    "  --help            show this text",
    "  --version         show the version",
    "",
    "Ctrl+C, or a SIGTERM, ends the search: the best picture so far is in DIR, and the status is 0.",
    "Exit status: 0 done, 2 a usage error, or a file or directory that cannot be read or written.",
});
inline constexpr std::string_view kOptTryHelp =
    "Usage: mchopt [--force | --resume] [-o DIR] [--seconds S] [--threads N] [--seed K] [--evaluations E] "
    "[--checkpoint S] [--palette FILE] [--frames 1|2] [--dither none|diffusion|ordered] IMAGE; mchopt --help tells "
    "more.";
inline constexpr std::string_view kOptBadFrames = "--frames takes 1 or 2, not {}";
inline constexpr std::string_view kOptBadDither = "--dither takes none, diffusion or ordered, not {}";
inline constexpr std::string_view kOptDiffusionIsOneFrame =
    "--dither diffusion chooses one frame's bitmap; give --frames 1, or --dither ordered for two frames";
inline constexpr std::string_view kOptOutOfMemory = "mchopt: Out of memory";
inline constexpr std::string_view kOptExpectedImage = "expected IMAGE, the image to make a picture from";
inline constexpr std::string_view kOptOneImageOnly = "expected one IMAGE";
inline constexpr std::string_view kOptBadNumber = "{} takes {}, not {}";
inline constexpr std::string_view kOptSecondsAre = "a number of seconds above 0";
inline constexpr std::string_view kOptThreadsAre = "a whole number from 1 to 30";
inline constexpr std::string_view kOptSeedIs = "a whole number from 0 to 18446744073709551615";
inline constexpr std::string_view kOptEvaluationsAre = "a whole number above 0";
inline constexpr std::string_view kOptResumeOrForce =
    "--resume goes on from the picture in DIR and --force starts afresh over it; give one of the two";
inline constexpr std::string_view kOptDirectoryHolds =
    "{} already holds {}; nothing was written. Give --resume to go on from that picture, --force to start "
    "afresh over it, or name another directory with -o.";
inline constexpr std::string_view kOptNothingToResume =
    "{} does not hold the four files of a picture to go on from (it lacks {}); nothing was written.";
inline constexpr std::string_view kOptResumeStopped =
    "{}: the picture there cannot be read, as above; nothing was written.";
inline constexpr std::string_view kOptCannotMakeDirectory = "cannot make the directory {}: {}; nothing was written.";
inline constexpr std::string_view kOptCannotWrite =
    "cannot write the picture into {}: {}. {}ame another directory with -o.";
inline constexpr std::string_view kOptProgress = "{} s: mean {}, {} x the floor; {} scan lines a second";
inline constexpr std::string_view kOptMade = "Made {} into {}: {} s, {} scan lines evaluated on {}.";
inline constexpr std::string_view kOptStopped =
    "Stopped after {} s: the best picture so far is in {} ({} scan lines evaluated on {}).";
inline constexpr std::string_view kOptNotBettered =
    "The picture in {} was not bettered in {} s ({} scan lines evaluated); its files stay as they were.";
inline constexpr std::string_view kOptFloor =
    "Floor (each pixel its nearest colour, whatever the machine can show): {}; the picture is {} x the floor.";
inline constexpr std::string_view kOptNext =
    "Next: mchxex {} makes the executable; mchview --source {} {} draws the preview and the map.";
inline constexpr std::string_view kOptOneThread = "1 thread";
inline constexpr std::string_view kOptThreads = "{} threads";
inline constexpr std::string_view kOptDirectorySuffix = "-picture";

}  // namespace mchpack::report
