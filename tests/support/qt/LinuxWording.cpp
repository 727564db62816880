#include "LinuxWording.h"

#include <QRegularExpression>

namespace dravik::test {
namespace {

// Phrases that may stand in a visible text, one a line, with why. They are
// taken out of a text before it is searched.
const QStringList& linuxWordingAllowedPhrases() {
    static const QStringList phrases{
        QStringLiteral("Mac OS Extended"),       // a disk format a volume may have
        QStringLiteral("Mac-format"),            // the family of those formats, as a disk's format
        QStringLiteral("Mac format"),            // the same, in a sentence
        QStringLiteral("Mac and Windows"),       // the computers a FAT or exFAT disk works with
        QStringLiteral("read-only on Mac"),      // what a Mac does with an NTFS disk that moves there
        QStringLiteral("Not readable on Mac or Windows"),  // a Linux or unknown format, such as ext4
        QStringLiteral("Mac only"),              // an APFS or HFS+ disk works on Macs only
        QStringLiteral("best for Macs"),         // why a person picks APFS for a disk
        QStringLiteral("For Macs."),             // the convert sheet says which computers the target format is for
        QStringLiteral("older Macs"),            // why a person picks Mac OS Extended for a disk
        QStringLiteral("classic Mac resource fork"),  // a file format met on disks from Macs
        QStringLiteral("Mac: "),                 // the spoken compatibility chip of a disk format ("Mac: works")
    };
    return phrases;
}

// Whole texts that may stand alone, with why.
const QStringList& linuxWordingAllowedTexts() {
    static const QStringList texts{
        QStringLiteral("Mac"),  // the compatibility chip of a disk format, beside "Windows"
    };
    return texts;
}

}  // namespace

std::optional<std::string> macWordingIn(const QStringList& texts) {
    static const QRegularExpression forbidden(
        QStringLiteral("\\bMacs?\\b|macOS|Finder|Macintosh|System Settings"));
    for (const QString& text : texts) {
        if (linuxWordingAllowedTexts().contains(text.trimmed())) continue;
        QString rest = text;
        for (const QString& phrase : linuxWordingAllowedPhrases()) rest.remove(phrase);
        const QRegularExpressionMatch match = forbidden.match(rest);
        if (match.hasMatch())
            return "\"" + text.toStdString() + "\" says \"" + match.captured().toStdString() +
                   "\", which is not true on Linux";
    }
    return std::nullopt;
}

}  // namespace dravik::test
