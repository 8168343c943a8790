#!/bin/bash
# Makes the example Guide/Dub pairs in examples/ from synthetic speech.
#
# Each pair is one sentence spoken twice by espeak-ng: the Guide, and the Dub with another
# voice, another speaking rate and other pause lengths, so that its timing differs both
# overall and from phrase to phrase. The Dub also gets 0.2-0.4 s more lead-in silence than
# the Guide, a little background noise and a level change, as a real re-recording would.
#
#   pair1: 48 kHz, 16-bit, mono Guide and mono Dub (the Dub slower)
#   pair2: 44.1 kHz, 24-bit Guide, 16-bit Dub (the Dub faster)
#   pair3: 48 kHz, 16-bit, mono Guide and stereo Dub (the channels at different levels)
#
# Needs espeak-ng and sox. The output is the same on every run (sox -R: fixed random
# numbers), so the committed files change only when this script does.
#
# usage: tools/make_examples.sh [OUTPUT_FOLDER]    (default: examples/ beside tools/)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/../examples"}

for tool in espeak-ng sox; do
    command -v "$tool" >/dev/null || { echo "make_examples: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mirrin-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT

# speak VOICE RATE TEXT FILE: SSML text to a 22.05 kHz mono WAVE file.
speak() {
    espeak-ng -m -v "$1" -s "$2" -w "$4" "$3"
}

# make_guide SPEECH RATE BITS LEAD OUT: resample, peak at -6 dBFS, add LEAD seconds of
# silence before and 0.2 s after.
make_guide() {
    sox -R "$1" -r "$2" -b "$3" "$5" rate -v "$2" gain -n -6 pad "$4" 0.2
}

# make_dub SPEECH RATE BITS LEAD PEAK_DB NOISE CHANNELS OUT: resample, peak at PEAK_DB dBFS,
# pad, then mix in white noise at amplitude NOISE (independent per channel).
make_dub() {
    local speech=$1 rate=$2 bits=$3 lead=$4 gain=$5 noise=$6 channels=$7 dest=$8
    local shaped="$work/shaped.wav" hiss="$work/hiss.wav" remix="1"
    if [ "$channels" = 2 ]; then
        remix="1 1v0.8"   # the second channel 2 dB quieter
    fi
    sox -R "$speech" -r "$rate" -b 32 -e signed-integer "$shaped" \
        rate -v "$rate" gain -n "$gain" pad "$lead" 0.2 remix $remix
    local length
    length=$(soxi -D "$shaped")
    sox -R -n -r "$rate" -b 32 -e signed-integer -c "$channels" "$hiss" \
        synth "$length" whitenoise vol "$noise"
    sox -R -m -v 1 "$shaped" -v 1 "$hiss" -b "$bits" "$dest"
}

mkdir -p "$out/pair1" "$out/pair2" "$out/pair3"

# pair1: the Dub is slower, quieter and pauses longer after the first phrase.
speak en-us 165 '<speak>The quick brown fox <break time="150ms"/> jumps over the lazy dog.</speak>' "$work/g1.wav"
speak en-us+m3 135 '<speak>The quick brown fox <break time="450ms"/> jumps over the lazy dog.</speak>' "$work/d1.wav"
make_guide "$work/g1.wav" 48000 16 0.1 "$out/pair1/guide.wav"
make_dub "$work/d1.wav" 48000 16 0.3 -10 0.002 1 "$out/pair1/dub.wav"

# pair2: the Dub is faster, in another accent and louder.
speak en-gb 150 '<speak>Please leave your keys <break time="300ms"/> on the table by the front door.</speak>' "$work/g2.wav"
speak en-gb-scotland 185 '<speak>Please leave your keys <break time="80ms"/> on the table by the front door.</speak>' "$work/d2.wav"
make_guide "$work/g2.wav" 44100 24 0.05 "$out/pair2/guide.wav"
make_dub "$work/d2.wav" 44100 16 0.25 -2 0.004 1 "$out/pair2/dub.wav"

# pair3: a stereo Dub with a female voice, the pause moved to the other phrase.
speak en-us 160 '<speak>We will meet again <break time="250ms"/> at the old station.</speak>' "$work/g3.wav"
speak en-us+f2 150 '<speak>We will meet again <break time="50ms"/> at the <break time="200ms"/> old station.</speak>' "$work/d3.wav"
make_guide "$work/g3.wav" 48000 16 0.1 "$out/pair3/guide.wav"
make_dub "$work/d3.wav" 48000 16 0.35 -8 0.002 2 "$out/pair3/dub.wav"

for f in "$out"/pair*/*.wav; do
    printf '%-28s %s\n' "${f#"$out"/}" "$(soxi "$f" | awk -F': ' '/Sample Rate|Channels|Precision|Duration/ {printf "%s ", $2}')"
done
