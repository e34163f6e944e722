/*
 * Converts between local paths, the bytes the system takes, and percent-encoded file URL strings,
 * and splits and checks path pieces and names. pathFromNative decodes valid UTF-8 and carries
 * every other byte as the unit escapeBase + byte; nativePath reverses that, and displayName shows
 * such units as U+FFFD. fileUrlString encodes a path's native bytes, and localPathFromUrlString
 * decodes a URL's bytes back through pathFromNative, so a name survives both trips. The path
 * helpers keep paths free of a trailing slash, except the root.
 */
#include "Browser/FileUrls.h"

#include <QList>
#include <QUrl>

#include <algorithm>

namespace browserfs {

namespace {
const QChar slash = QLatin1Char('/');
constexpr char16_t escapeBase = 0xDC00; // + the byte, for bytes 0x80..0xFF

// Chops every trailing slash but keeps a lone root: "//a//" becomes "//a", and "/" and "//" both
// become "/".
QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(slash))
        path.chop(1);
    return path;
}

bool isContinuation(unsigned char byte) {
    // True for bytes of the form 10xxxxxx, the only form the second to fourth bytes of a UTF-8
    // sequence can take.
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at`, 0 when there is none (overlong forms,
// surrogates and code points above U+10FFFF are not valid).
qsizetype utf8Length(const QByteArray& bytes, qsizetype at, char32_t& codePoint) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    qsizetype length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes counts as invalid, so its lead byte is then
    // escaped alone.
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // Example: E2 82 AC gives 0x20AC, which is at least 0x800, so the length is 3; the overlong C0
    // 80 gives 0, which is below 0x80, so the result is 0. Refusing surrogates means a decoded
    // name never holds a unit in the escape range except for a raw byte.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool isEscapedByte(char16_t unit) {
    // Only 0x80..0xFF are escaped, since every byte below 0x80 is valid UTF-8 on its own.
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF;
}

// Characters a file URL's path shows as they are, as QUrl writes them; the rest is
// percent-encoded.
bool staysInUrl(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') ||
           QByteArrayView("-._~!$&'()*+,;=:@/[]").contains(static_cast<char>(byte));
}
} // namespace

QByteArray nativePath(const QString& path) {
    // Most paths carry no escaped byte, and then Qt's own encoding gives the same bytes.
    if (std::none_of(path.cbegin(), path.cend(),
                     [](QChar c) { return isEscapedByte(c.unicode()); }))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        // A pair's low half can lie in the escape range (U+DC80..U+DCFF are low surrogates), so a
        // valid pair is encoded whole, as one code point, before any unit is taken for an escaped
        // byte.
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() &&
            path.at(i + 1).isLowSurrogate()) {
            bytes += QStringView(path).mid(i, 2).toUtf8();
            ++i;
        } else if (isEscapedByte(unit)) {
            // The unit minus escapeBase gives the original byte back: U+DCFF becomes 0xFF.
            bytes += static_cast<char>(unit - escapeBase);
        } else {
            bytes += QStringView(path).mid(i, 1).toUtf8();
        }
    }
    return bytes;
}

QString pathFromNative(const QByteArray& bytes) {
    QString path;
    path.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        // Each step consumes either a whole valid sequence or a single byte that starts none, and
        // that byte is carried as escapeBase + byte.
        if (const qsizetype length = utf8Length(bytes, at, codePoint)) {
            if (QChar::requiresSurrogates(codePoint)) {
                path += QChar(QChar::highSurrogate(codePoint));
                path += QChar(QChar::lowSurrogate(codePoint));
            } else {
                path += QChar(static_cast<char16_t>(codePoint));
            }
            at += length;
        } else {
            path +=
                QChar(static_cast<char16_t>(escapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
        }
    }
    return path;
}

QString displayName(const QString& name) {
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // As in nativePath, a valid pair is stepped over whole, so that only lone units in the
        // escape range are replaced.
        if (QChar::isHighSurrogate(shown.at(i).unicode()) && i + 1 < shown.size() &&
            shown.at(i + 1).isLowSurrogate())
            ++i;
        else if (isEscapedByte(shown.at(i).unicode()))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QString fileUrlString(const QString& localPath, bool isFolder) {
    QByteArray bytes = nativePath(localPath);
    // A folder's URL ends in "/"; the root already does, so it gets no second one.
    if (isFolder && !bytes.endsWith('/'))
        bytes += '/';
    QByteArray text = "file://";
    // Each byte takes at most three characters: "%" and two hex digits.
    text.reserve(text.size() + bytes.size() * 3);
    for (const char byte : std::as_const(bytes)) {
        if (staysInUrl(static_cast<unsigned char>(byte))) {
            text += byte;
        } else {
            const auto value = static_cast<unsigned char>(byte);
            text += '%';
            text += "0123456789ABCDEF"[value >> 4];
            text += "0123456789ABCDEF"[value & 0xF];
        }
    }
    // Every character written is ASCII, so reading it as Latin-1 leaves it unchanged.
    return QString::fromLatin1(text);
}

FileResult<QString> localPathFromUrlString(const QString& urlString) {
    const QUrl url(urlString, QUrl::StrictMode);
    if (urlString.isEmpty() || !url.isValid())
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("“%1” is not a valid URL.").arg(urlString)};
    if (!url.isLocalFile() || !url.host().isEmpty() || !url.path().startsWith(slash))
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("“%1” is not a local file URL.").arg(urlString)};
    // The encoded path holds the name's bytes as they are, also those that are not UTF-8.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // Segments are judged after percent-decoding, so "%2E%2E" is refused just like "..".
    const QList<QByteArray> segments = bytes.split('/');
    const bool dotSegment = std::any_of(segments.begin(), segments.end(),
                                        [](const QByteArray& s) { return s == "." || s == ".."; });
    if (bytes.contains('\0') || dotSegment)
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("“%1” is not a plain path.").arg(urlString)};
    return withoutTrailingSlash(pathFromNative(bytes));
}

QString childPath(const QString& folderPath, const QString& name) {
    const QString folder = withoutTrailingSlash(folderPath);
    // The root gets no doubled slash: ("/", "a") gives "/a", and ("/tmp/", "a") gives "/tmp/a".
    return folder == slash ? slash + name : folder + slash + name;
}

QString parentPath(const QString& path) {
    const QString trimmed = withoutTrailingSlash(path);
    const qsizetype cut = trimmed.lastIndexOf(slash);
    // No slash (-1) or only the leading one (0) means the parent is the root: "/a" and "a" both
    // give "/".
    if (cut <= 0)
        return QString(slash);
    return trimmed.left(cut);
}

QString fileNameOf(const QString& path) {
    const QString trimmed = withoutTrailingSlash(path);
    // The root is its own name; "/a/b/" gives "b".
    if (trimmed == slash)
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(slash) + 1);
}

FileResult<void> checkFileName(const QString& name) {
    if (name.isEmpty())
        return FileError{FileErrorKind::invalidName, QStringLiteral("The name is empty.")};
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("“%1” cannot be used as a name.").arg(name)};
    // In the message, a NUL in the name is shown as U+FFFD.
    if (name.contains(slash) || name.contains(QChar(0)))
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("The name “%1” holds a character that a name cannot hold.")
                             .arg(QString(name).replace(QChar(0), QChar(0xFFFD)))};
    // The limit is counted in UTF-8 bytes, not characters: 128 two-byte characters already exceed
    // it.
    if (name.toUtf8().size() > 255)
        return FileError{FileErrorKind::invalidName, QStringLiteral("The name is too long.")};
    return {};
}

QString pathExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot <= 0 covers no dot (-1) and a leading dot (0); a trailing dot, as in "a.", gives no
    // extension either.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString copyName(const QString& name) {
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return name + QStringLiteral("-copy");
    // Example: "a.txt" gives "a-copy.txt", while "Photos" and ".profile" give "Photos-copy" and
    // ".profile-copy".
    return name.left(name.size() - extension.size() - 1) + QStringLiteral("-copy.") + extension;
}

} // namespace browserfs
