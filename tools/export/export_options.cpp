/*
 * Reads the argument list into ExportOptions, or throws a UsageError whose text says what is
 * wrong. A first pass looks for a help request; the main loop then fills in the options and
 * gathers the bare words, and the checks that need the whole line come last. The result is one of
 * three: help, a verify run or an export, and the first two return before the export checks. Times
 * left at -1 mean that the option was not given.
 */
#include "export_options.h"

#include <QString>

#include <cmath>
#include <cstdlib>

namespace export_tool {

// main prints this to stdout for help and to stderr after a usage error. The defaults named in it
// are set elsewhere, by the ExportOptions initialisers and the end of ParseOptions, so change them
// together.
const char *const kUsage = "usage: dashview-export SOURCE NAME --from S --to S --out DIR [--original] [--report]\n"
                           "                       [--mosaic [grid|front]] [--units km/h|mph]\n"
                           "       dashview-export --verify DIR\n"
                           "  SOURCE        a card, a card image or a folder of recordings, as Dashview opens it\n"
                           "  NAME          a recording, such as 20240517_083016_NF (or one of its file names)\n"
                           "  --from S      where the range starts, in seconds from the start of NAME\n"
                           "  --to S        where it ends; the range runs on into the next recordings of NAME's trip\n"
                           "  --out DIR     the evidence package, a new folder: byte copies of the recordings the\n"
                           "                range touches, the clips, the range's GPX and CSV, manifest.json with\n"
                           "                every SHA-256, and SHA256SUMS; an existing DIR is refused\n"
                           "  --original    a clip of each channel cut without re-encoding, starting at the key\n"
                           "                frame at or before --from (the default without --mosaic)\n"
                           "  --mosaic [grid|front]\n"
                           "                one H.264 clip of every camera, 1920x1080, from the picture at --from\n"
                           "                to the last one before --to: grid (2x2, the default) or front\n"
                           "                (channel 1 large, the others beside it), with the date and time of\n"
                           "                day, speed, G values and place burned in, and channel 1's sound\n"
                           "  --units U     the mosaic's speed in km/h (the default) or mph\n"
                           "  --report      report.pdf: the case, each channel's picture at --from, the route, the\n"
                           "                speed and G curves, and every file with its SHA-256\n"
                           "  --verify DIR  recheck every file of a package against its manifest and name each\n"
                           "                file that changed, is missing or was added\n"
                           "exit status: 0 done (or the package is unchanged), 1 failed (or a file changed),\n"
                           "             2 bad command line\n";

namespace {

// Seconds as text to whole milliseconds, never negative, which keeps -1 free to mean "not given".
// strtod stops at the first character it can't use, so a non-zero *end refuses "12s". Empty text
// needs its own test because there *end is already the terminator, and "nan" needs isfinite
// because it passes both range comparisons.
int64_t Milliseconds(const std::string &option, const std::string &text) {
    char *end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(seconds) || seconds < 0 || seconds > 24 * 3600.0)
        throw UsageError(option + " takes seconds (0 to 86400), not \"" + text + "\"");
    // Rounds, since a decimal fraction times 1000 can land just below the whole number: 12.3456
    // gives 12346.
    return std::llround(seconds * 1000);
}

} // namespace

ExportOptions ParseOptions(const std::vector<std::string> &args) {
    ExportOptions o;
    // Help is help wherever it is asked for.
    for (const std::string &a : args)
        if (a == "-h" || a == "--help") {
            // Returns before anything else is checked, so a line with other mistakes still gets
            // help, even where the word stands as a value, as in "--out -h".
            o.help = true;
            return o;
        }
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Takes the next word as the option's value. It moves the loop's own i, so the word is not
        // read again as an option or a bare word.
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            return args[++i];
        };
        // a stays bound to the option's word when value() moves i on, so messages from
        // Milliseconds name the option and not its value.
        if (a == "--from")
            o.fromMs = Milliseconds(a, value());
        else if (a == "--to")
            o.toMs = Milliseconds(a, value());
        else if (a == "--out")
            o.out = value();
        else if (a == "--verify")
            o.verify = value();
        else if (a == "--original")
            o.original = true;
        else if (a == "--report")
            o.report = true;
        else if (a == "--mosaic" || a.starts_with("--mosaic=")) {
            // "--mosaic=" is 9 characters long, so a name is cut out only when something follows
            // the equals sign; with nothing after it the option acts like plain --mosaic.
            o.mosaic = true;
            // The layout is optional: a word after --mosaic is one only when it names one.
            std::string name = a.size() > 9 ? a.substr(9) : "";
            // In "--mosaic CARD NAME" the word CARD names no layout and is left for the loop to
            // collect as SOURCE.
            if (name.empty() && i + 1 < args.size() && dashview::evidence::ParseMosaicLayout(args[i + 1]))
                name = args[++i];
            if (!name.empty()) {
                const auto layout = dashview::evidence::ParseMosaicLayout(name);
                // Reached only by the form with an equals sign, such as "--mosaic=side"; a
                // separate word was tested before it was taken.
                if (!layout)
                    throw UsageError("--mosaic takes grid or front, not \"" + name + "\"");
                o.layout = *layout;
            }
        } else if (a == "--units") {
            const std::string &name = value();
            const auto unit = dashview::ParseSpeedUnit(QString::fromStdString(name));
            if (!unit)
                throw UsageError("--units takes km/h or mph, not \"" + name + "\"");
            o.units = *unit;
        } else if (a.starts_with("-") && a.size() > 1)
            throw UsageError("unknown option " + a);
        else
            plain.push_back(a);
    }
    if (!o.verify.empty()) {
        // A time of 0 counts as given, hence the comparison with 0 and not a test for non-zero.
        if (!plain.empty() || !o.out.empty() || o.fromMs >= 0 || o.toMs >= 0 || o.original || o.report || o.mosaic)
            throw UsageError("--verify DIR takes nothing else");
        return o;
    }
    // The last message may use plain[2] because sizes 0 and 1 are handled before it, leaving at
    // least three words.
    if (plain.size() != 2)
        throw UsageError(plain.empty()       ? "no SOURCE and no NAME"
                         : plain.size() == 1 ? "no NAME of a recording after " + plain[0]
                                             : "one SOURCE and one NAME only; extra " + plain[2]);
    o.source = plain[0];
    o.name = plain[1];
    if (o.fromMs < 0 || o.toMs < 0)
        throw UsageError("the range needs --from and --to");
    // Compares rounded milliseconds, so 1.0001 to 1.0004 is refused too: both become 1000.
    if (o.toMs <= o.fromMs)
        throw UsageError("--to must be after --from");
    if (o.out.empty())
        throw UsageError("no --out DIR for the package");
    // --mosaic alone leaves this false, --mosaic with --original keeps both, and --report alone
    // still turns it on.
    o.original = o.original || !o.mosaic; // some clip is always made
    return o;
}

} // namespace export_tool
