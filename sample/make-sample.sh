#!/bin/sh
# Writes the four input files of a test picture into the directory given (default: the current one):
# four colour bars over a background whose colour changes every scan line, and four players.
set -eu
dir=${1:-.}
mkdir -p "$dir"
cd "$dir"

# Raster program: one labelled block per scan line, labelled in hexadecimal (line0 ... lineEF) as the
# optimiser writes them today. The background steps through the hues, the players' colours follow
# it, and a delay pads every line.
awk 'BEGIN {
    printf "; raster program of the mchpack test picture\r\n"
    for (y = 0; y < 240; y++) {
        printf "line%X\r\n", y
        printf "\tlda #$%02X\r\n", (int(y / 15) * 16 + (y % 15) - (y % 15) % 2) % 256
        printf "\tsta COLBAK\r\n"
        printf "\tldx #$%02X\r\n", (int(y / 15) * 16 + 138) % 256
        printf "\tstx COLPM0\r\n"
        printf "\tstx COLPM1\r\n"
        if (y % 2 == 0) printf "\tnop\r\n"
        printf "\tcmp byt2\r\n"
    }
}' > output.png.rp

# Initial registers: the four playfield colours and the players' places.
cat > output.png.rp.ini <<'INI'
	lda #$00
	sta COLOR0
	lda #$46
	sta COLOR1
	lda #$C8
	sta COLOR2
	lda #$0E
	sta COLOR3
	ldx #$34
	stx COLPM2
	ldy #$96
	sty COLPM3
	lda #$40
	sta HPOSP0
	lda #$70
	sta HPOSP1
	lda #$A0
	sta HPOSP2
	lda #$D0
	sta HPOSP3
INI

# Player/missile memory: the missiles' page, then four players of 256 bytes, 16 bytes a line.
awk 'BEGIN {
    print "; player/missile memory of the mchpack test picture"
    print "missiles .ds 256"
    for (p = 0; p < 4; p++) {
        for (row = 0; row < 256; row += 16) {
            line = " .he"
            for (i = 0; i < 16; i++) {
                r = row + i
                b = 0
                if (r >= 64 + 16 * p && r < 192 - 16 * p) b = (r % 8 < 4) ? 60 : 255
                line = line sprintf(" %02X", b)
            }
            print line
        }
    }
}' > output.png.pmg

# Bitmap: 240 scan lines of 40 bytes, four bars of 10 bytes in the colours 0 to 3.
line=""
for byte in 000 125 252 377; do
    i=0
    while [ $i -lt 10 ]; do line="$line\\$byte"; i=$((i + 1)); done
done
y=0
while [ $y -lt 240 ]; do printf "$line"; y=$((y + 1)); done > output.png.mic

echo "Sample picture written to $(pwd)"
