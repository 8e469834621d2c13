/*
 * Builds a sample text by repeating one English paragraph six times.
 */
#include "sample_text.h"

namespace tavrin {

QByteArray sampleContestText() {
    static const char paragraph[] =
        "Typing is a skill that grows with patient practice. Keep your eyes on the text, let your "
        "fingers rest on the home row, and strike each key with an even rhythm. Speed comes after "
        "accuracy: a steady hand that makes few mistakes will finish ahead of a hurried one that "
        "must stop to think. Read a few words ahead, breathe calmly, and do not look down at the "
        "keys. ";
    QByteArray text;
    for (int i = 0; i < 6; ++i)
        text += paragraph;
    // The blank ending each copy separates it from the next; trimming removes the last one.
    return text.trimmed();
}

} // namespace tavrin
