#pragma once

// The lines of a message laid out by the program itself, so that a path or
// URL it names stays whole, blanks included, while the text stays as
// written: a break at a blank takes the blank's place, and the text a user
// copies or a screen reader reads is mapped back to the message as written.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QFontMetricsF;

// A stretch [start, end) of a text that is one value.
struct TextSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};

// True when the text names a file or folder that is there.
using PathExists = std::function<bool(const QString&)>;

// The values of one line of a message (no '\n' in it), in order, none
// overlapping:
//   - each place the line holds one of `values` (the paths and URLs the
//     program put into it), on to the end of the word it ends in (a file
//     name after a folder, a full stop);
//   - a word that begins a path or a URL ('/', "~/", "scheme://"), on over
//     the words after it that hold a '/' and over those that name with it a
//     file or folder that is there ("/logs/the web server logs/access
//     log.gz"), a full stop or a colon after it left out of that test;
//   - any other word that holds a '/'.
std::vector<TextSpan> MessageValueSpans(const QString& line, const QStringList& values, const PathExists& exists);

// Where the lines of the text start when it is laid out at this width (in
// the metrics' pixels): at the places a line may break, never inside a
// value; a value that does not fit on what is left of a line starts the
// next one, and only a value longer than a line breaks inside, after a
// '/' (it may then begin on the line before; a part between two '/' that
// is longer than a line itself breaks at its blanks). The places are positions in the text, in order; a '\n' of the text
// is a break of its own and is not among them.
std::vector<qsizetype> MessageLineBreaks(const QString& text, const QStringList& values, const QFontMetricsF& metrics,
                                         qreal width, const PathExists& exists);

// The text with a '\n' at each break: one at a blank takes the blank's
// place, one inside a value stands in addition.
QString TextWithLineBreaks(const QString& text, const std::vector<qsizetype>& breaks);

// The position in the text as written of a position in the text with the
// breaks (TextWithLineBreaks); an added '\n' maps to the place it stands
// before.
qsizetype WrittenPosition(const QString& text, const std::vector<qsizetype>& breaks, qsizetype shown);

// A path on this computer that is there (a file or a folder).
bool LocalPathExists(const QString& path);
