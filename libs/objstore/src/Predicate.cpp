/*
 * Parses a small filter language into a flat node array for one class, then turns it into an SQL
 * WHERE clause with bound parameters once the arguments are known. The language has field
 * comparisons, CONTAINS and BEGINSWITH with an optional [c], AND, OR, NOT, parentheses and %@
 * placeholders. PredicateParser tokenizes the whole text first, then descends by precedence, each
 * step returning a node index or -1. toSql checks the argument count, and appendSql walks the tree
 * from the root. The string tests call SQL functions installed by registerPredicateFunctions,
 * which compare text in composed form and fold case when asked.
 */
#include "Predicate.h"

#include "StoredSchema.h"

#include <QDateTime>
#include <QList>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store::detail {

namespace {

// One lexical unit; position is its character offset for error messages, op is read only for Op
// tokens and number only for Number tokens.
struct Token {
    enum class Type {
        End,
        Identifier,
        Placeholder,
        String,
        Number,
        LParen,
        RParen,
        And,
        Or,
        Not,
        Op,
        Contains,
        BeginsWith,
        True,
        False,
        Nil,
        CaseModifier
    } type = Type::End;
    QString text;
    Predicate::Op op = Predicate::Op::Eq;
    std::variant<qint64, double> number = qint64(0);
    int position = 0;
};

} // namespace

class PredicateParser {
public:
    PredicateParser(const QString& text, const ClassInfo& cls, Predicate& out)
        : text_(text), cls_(cls), out_(out) {}

    // Succeeds only when the whole text is consumed: in 'a = 1 b' the comparison parses, then 'b'
    // is reported as unexpected at its position.
    bool run(QString* error) {
        if (!tokenize())
            return fail(error);
        int root = parseOr();
        if (root < 0)
            return fail(error);
        if (peek().type != Token::Type::End) {
            error_ = QStringLiteral("unexpected '%1'").arg(peek().text);
            errorAt_ = peek().position;
            return fail(error);
        }
        // root_ is set only on success; on failure parse returns nullptr and the nodes already
        // added are discarded with it.
        out_.root_ = root;
        return true;
    }

private:
    // The message carries the predicate text and the message and position stored by the last error
    // call.
    bool fail(QString* error) {
        *error = QStringLiteral("malformed predicate \"%1\": %2 at position %3")
                     .arg(text_, error_)
                     .arg(errorAt_);
        return false;
    }

    // Scans the text once into tokens_ and finishes with an End token, so the parser finds a
    // terminator instead of running off the vector.
    bool tokenize() {
        int i = 0;
        const int n = int(text_.size());
        while (i < n) {
            const QChar c = text_[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.position = i;
            if (c == u'%') {
                // Only the two-character %@ is a placeholder; any other % is an error.
                if (i + 1 < n && text_[i + 1] == u'@') {
                    t.type = Token::Type::Placeholder;
                    t.text = QStringLiteral("%@");
                    i += 2;
                } else {
                    return error(QStringLiteral("only %@ placeholders are supported"), i);
                }
            } else if (c == u'(' || c == u')') {
                t.type = c == u'(' ? Token::Type::LParen : Token::Type::RParen;
                t.text = c;
                ++i;
            } else if (c == u'[') {
                // The modifier is taken up to the first ']' and must be exactly [c], in either
                // case.
                const int close = int(text_.indexOf(u']', i));
                if (close < 0)
                    return error(QStringLiteral("unclosed '['"), i);
                t.text = text_.mid(i, close - i + 1);
                if (t.text.compare(QLatin1String("[c]"), Qt::CaseInsensitive) != 0)
                    return error(QStringLiteral("unsupported modifier %1").arg(t.text), i);
                t.type = Token::Type::CaseModifier;
                i = close + 1;
            } else if (c == u'\'' || c == u'"') {
                QString value;
                int j = i + 1;
                for (; j < n && text_[j] != c; ++j) {
                    // Backslash escapes: \n and \t become newline and tab, and any other escaped
                    // character stands for itself, so \' puts a quote into a quoted string; a
                    // backslash as the last character is kept, and the string is then
                    // unterminated.
                    if (text_[j] == u'\\' && j + 1 < n) {
                        ++j;
                        const QChar e = text_[j];
                        value += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
                    } else {
                        value += text_[j];
                    }
                }
                // Running out of text before the matching quote of the same kind is an error.
                if (j >= n)
                    return error(QStringLiteral("unterminated string"), i);
                t.type = Token::Type::String;
                t.text = value;
                i = j + 1;
            } else if (c.isDigit() || (c == u'-' && i + 1 < n && text_[i + 1].isDigit())) {
                int j = i + 1;
                bool fraction = false;
                // At most one dot is taken: '1.2.3' gives the number 1.2, and the next token then
                // fails as an unexpected '.'.
                while (j < n && (text_[j].isDigit() || (text_[j] == u'.' && !fraction))) {
                    fraction = fraction || text_[j] == u'.';
                    ++j;
                }
                t.type = Token::Type::Number;
                t.text = text_.mid(i, j - i);
                bool ok = false;
                // A dot makes a double, otherwise a 64-bit integer; an integer beyond the qint64
                // range fails toLongLong and is reported as a bad number.
                if (fraction)
                    t.number = t.text.toDouble(&ok);
                else
                    t.number = t.text.toLongLong(&ok);
                if (!ok)
                    return error(QStringLiteral("bad number %1").arg(t.text), i);
                i = j;
            } else if (c.isLetter() || c == u'_') {
                int j = i + 1;
                // Dots are allowed inside identifiers, so a dotted name reaches columnIndex as a
                // single word.
                while (j < n &&
                       (text_[j].isLetterOrNumber() || text_[j] == u'_' || text_[j] == u'.'))
                    ++j;
                t.text = text_.mid(i, j - i);
                // A word spelled like a keyword, in any case, is read as that keyword and never as
                // a field name.
                t.type = keyword(t.text);
                i = j;
            } else {
                int len = 1;
                const QString two = text_.mid(i, 2);
                // Two-character operators are tried before single characters, so '<=' is not read
                // as '<' followed by '='; '<>' means not equal, and '=<' and '=>' are accepted as
                // '<=' and '>='.
                if (two == QLatin1String("&&")) {
                    t.type = Token::Type::And;
                    len = 2;
                } else if (two == QLatin1String("||")) {
                    t.type = Token::Type::Or;
                    len = 2;
                } else if (two == QLatin1String("==") || two == QLatin1String("!=") ||
                           two == QLatin1String("<>") || two == QLatin1String("<=") ||
                           two == QLatin1String("=<") || two == QLatin1String(">=") ||
                           two == QLatin1String("=>")) {
                    t.type = Token::Type::Op;
                    len = 2;
                    t.op = two == QLatin1String("==") ? Predicate::Op::Eq
                           : two == QLatin1String("!=") || two == QLatin1String("<>")
                               ? Predicate::Op::Ne
                           : two == QLatin1String("<=") || two == QLatin1String("=<")
                               ? Predicate::Op::Le
                               : Predicate::Op::Ge;
                } else if (c == u'=' || c == u'<' || c == u'>') {
                    t.type = Token::Type::Op;
                    t.op = c == u'='   ? Predicate::Op::Eq
                           : c == u'<' ? Predicate::Op::Lt
                                       : Predicate::Op::Gt;
                } else if (c == u'!') {
                    t.type = Token::Type::Not;
                } else {
                    return error(QStringLiteral("unexpected character '%1'").arg(c), i);
                }
                t.text = text_.mid(i, len);
                i += len;
            }
            tokens_.push_back(t);
        }
        // The End token sits at the text's length, so an error at the end of the text points just
        // past its last character.
        Token end;
        end.position = n;
        end.text = QStringLiteral("end");
        tokens_.push_back(end);
        return true;
    }

    static Token::Type keyword(const QString& word) {
        // YES and TRUE, NO and FALSE, and NIL and NULL are synonyms.
        static const std::pair<const char*, Token::Type> words[] = {
            {"AND", Token::Type::And},
            {"OR", Token::Type::Or},
            {"NOT", Token::Type::Not},
            {"YES", Token::Type::True},
            {"TRUE", Token::Type::True},
            {"NO", Token::Type::False},
            {"FALSE", Token::Type::False},
            {"NIL", Token::Type::Nil},
            {"NULL", Token::Type::Nil},
            {"CONTAINS", Token::Type::Contains},
            {"BEGINSWITH", Token::Type::BeginsWith},
        };
        for (const auto& [w, type] : words)
            if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                return type;
        return Token::Type::Identifier;
    }

    bool error(const QString& message, int position) {
        error_ = message;
        errorAt_ = position;
        return false;
    }
    // -1 is the failure index that every parse function passes up unchanged.
    int errorNode(const QString& message, int position) {
        error(message, position);
        return -1;
    }

    const Token& peek() const { return tokens_[pos_]; }
    const Token& next() { return tokens_[pos_++]; }

    // Nodes are appended to the predicate's array and linked by index, so children always stand
    // before their parents.
    int combine(Predicate::Node::Kind kind, int left, int right = -1) {
        Predicate::Node node;
        node.kind = kind;
        node.left = left;
        node.right = right;
        return add(std::move(node));
    }

    int add(Predicate::Node node) {
        out_.nodes_.push_back(std::move(node));
        return int(out_.nodes_.size()) - 1;
    }

    // Left-associative: 'a=1 OR b=2 OR c=3' builds a=1 as node 0, b=2 as 1, their Or as 2, c=3 as
    // 3 and the root Or as 4.
    int parseOr() {
        int left = parseAnd();
        while (left >= 0 && peek().type == Token::Type::Or) {
            next();
            const int right = parseAnd();
            if (right < 0)
                return -1;
            left = combine(Predicate::Node::Kind::Or, left, right);
        }
        return left;
    }

    int parseAnd() {
        int left = parseNot();
        while (left >= 0 && peek().type == Token::Type::And) {
            next();
            const int right = parseNot();
            if (right < 0)
                return -1;
            left = combine(Predicate::Node::Kind::And, left, right);
        }
        return left;
    }

    // NOT binds tighter than AND and may repeat, as in 'NOT NOT x'; a parenthesis starts again at
    // the lowest precedence.
    int parseNot() {
        if (peek().type == Token::Type::Not) {
            next();
            const int inner = parseNot();
            if (inner < 0)
                return -1;
            return combine(Predicate::Node::Kind::Not, inner);
        }
        if (peek().type == Token::Type::LParen) {
            next();
            const int inner = parseOr();
            if (inner < 0)
                return -1;
            if (peek().type != Token::Type::RParen)
                return errorNode(QStringLiteral("expected ')' but found '%1'").arg(peek().text),
                                 peek().position);
            next();
            return inner;
        }
        return parseComparison();
    }

    int parseComparison() {
        // A comparison is always field, operator, value, so '1 = a' fails with an error at the
        // '1'.
        const Token field = next();
        if (field.type != Token::Type::Identifier)
            return errorNode(QStringLiteral("expected a field name but found '%1'").arg(field.text),
                             field.position);
        Predicate::Node node;
        // columnIndex gives a negative index for a name the class does not have.
        node.column = cls_.columnIndex(field.text.toStdString());
        if (node.column < 0)
            return errorNode(QStringLiteral("unknown field '%1' of %2")
                                 .arg(field.text, QString::fromStdString(cls_.name)),
                             field.position);
        const Token op = next();
        if (op.type == Token::Type::Op) {
            node.op = op.op;
        } else if (op.type == Token::Type::Contains || op.type == Token::Type::BeginsWith) {
            node.op = op.type == Token::Type::Contains ? Predicate::Op::Contains
                                                       : Predicate::Op::BeginsWith;
            // [c] is read only after CONTAINS or BEGINSWITH; after another operator it stands
            // where the value should be and is reported as such.
            if (peek().type == Token::Type::CaseModifier) {
                next();
                node.caseInsensitive = true;
            }
        } else {
            return errorNode(QStringLiteral("expected an operator after '%1' but found '%2'")
                                 .arg(field.text, op.text),
                             op.position);
        }
        const Token value = next();
        switch (value.type) {
        case Token::Type::Placeholder:
            // Placeholders are numbered from 0 in the order they appear, so placeholders_ ends as
            // the argument count that toSql requires.
            node.placeholder = out_.placeholders_++;
            break;
        case Token::Type::String:
            node.literal = value.text;
            break;
        case Token::Type::Number:
            if (std::holds_alternative<qint64>(value.number))
                node.literal = std::get<qint64>(value.number);
            else
                node.literal = std::get<double>(value.number);
            break;
        case Token::Type::True:
        case Token::Type::False:
            node.literal = value.type == Token::Type::True;
            break;
        case Token::Type::Nil:
            node.literal = Predicate::Nil{};
            break;
        default:
            return errorNode(QStringLiteral("expected a value but found '%1'").arg(value.text),
                             value.position);
        }
        // Only fields of comparisons that parsed completely are recorded in fields_.
        out_.fields_.insert(cls_.columns[std::size_t(node.column)].name);
        return add(std::move(node));
    }

    QString text_;
    const ClassInfo& cls_;
    Predicate& out_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    QString error_;
    int errorAt_ = 0;
};

// Returns nullptr on failure with the message in *error; fail writes through the pointer
// unconditionally, so callers pass a non-null one.
std::shared_ptr<const Predicate> Predicate::parse(const QString& text, const ClassInfo& cls,
                                                  QString* error) {
    auto predicate = std::make_shared<Predicate>();
    predicate->cls_ = &cls;
    predicate->text_ = text;
    PredicateParser parser(text, cls, *predicate);
    if (!parser.run(error))
        return nullptr;
    return predicate;
}

// The argument count must equal the number of placeholders exactly.
Predicate::Sql Predicate::toSql(const QVariantList& arguments) const {
    Sql out;
    if (arguments.size() != placeholders_) {
        out.error = QStringLiteral("predicate \"%1\" takes %2 argument(s), %3 given")
                        .arg(text_)
                        .arg(placeholders_)
                        .arg(arguments.size());
        return out;
    }
    // On a conversion failure the partial where text and params are cleared, leaving only error.
    if (!appendSql(root_, arguments, out)) {
        out.where.clear();
        out.params.clear();
    }
    return out;
}

namespace {

// A value (argument or literal) in the SQL form of a column; nullopt when it does not fit.
// `isNil` tells a nil value apart.
std::optional<QVariant> valueFor(PropertyType type, const QVariant& value, bool* isNil) {
    *isNil = value.isNull() && value.typeId() != QMetaType::QString;
    // Only a null value of a type other than QString counts as nil; a null QString still compares
    // as a string.
    if (*isNil)
        return QVariant();
    const int id = value.typeId();
    const bool integral = id == QMetaType::Int || id == QMetaType::UInt ||
                          id == QMetaType::LongLong || id == QMetaType::ULongLong ||
                          id == QMetaType::Long || id == QMetaType::ULong ||
                          id == QMetaType::Short || id == QMetaType::UShort;
    // A double with no fractional part fits an Int column: 3.0 becomes 3, while 3.5 and infinities
    // do not fit.
    const bool wholeDouble = id == QMetaType::Double && std::isfinite(value.toDouble()) &&
                             std::floor(value.toDouble()) == value.toDouble();
    switch (type) {
    case PropertyType::String:
        if (id == QMetaType::QString)
            return QVariant(value.toString());
        break;
    case PropertyType::Int:
        // A Bool value given for an Int column is stored as 0 or 1.
        if (integral || wholeDouble || id == QMetaType::Bool)
            return QVariant(value.toLongLong());
        break;
    case PropertyType::Bool:
        if (id == QMetaType::Bool || integral)
            return QVariant(qint64(value.toLongLong() != 0 || value.toBool() ? 1 : 0));
        break;
    case PropertyType::Date:
        // Dates compare as milliseconds since the epoch; an invalid date does not fit.
        if (id == QMetaType::QDateTime && value.toDateTime().isValid())
            return QVariant(value.toDateTime().toMSecsSinceEpoch());
        break;
    // Column types not listed take no value except nil, which has already returned above.
    default:
        break;
    }
    return std::nullopt;
}

// Nil, the remaining alternative, becomes a null QVariant, which valueFor reads as nil.
QVariant literalAsVariant(const Predicate::Literal& literal) {
    if (std::holds_alternative<bool>(literal))
        return QVariant(std::get<bool>(literal));
    if (std::holds_alternative<qint64>(literal))
        return QVariant(std::get<qint64>(literal));
    if (std::holds_alternative<double>(literal))
        return QVariant(std::get<double>(literal));
    if (std::holds_alternative<QString>(literal))
        return QVariant(std::get<QString>(literal));
    return QVariant();
}

} // namespace

// Writes the node's SQL into out.where and its values, in the same order, into out.params, so each
// ? lines up with its parameter; And, Or and Not are fully parenthesised, so the tree's grouping
// survives.
bool Predicate::appendSql(int index, const QVariantList& arguments, Sql& out) const {
    const Node& node = nodes_[std::size_t(index)];
    switch (node.kind) {
    case Node::Kind::And:
    case Node::Kind::Or:
        out.where += '(';
        if (!appendSql(node.left, arguments, out))
            return false;
        out.where += node.kind == Node::Kind::And ? " AND " : " OR ";
        if (!appendSql(node.right, arguments, out))
            return false;
        out.where += ')';
        return true;
    case Node::Kind::Not:
        out.where += "(NOT ";
        if (!appendSql(node.left, arguments, out))
            return false;
        out.where += ')';
        return true;
    case Node::Kind::Compare:
        break;
    }
    const ColumnInfo& column = cls_->columns[std::size_t(node.column)];
    // A placeholder reads its argument by index; toSql has already checked the count, so the index
    // is in range.
    const QVariant raw =
        node.placeholder >= 0 ? arguments[node.placeholder] : literalAsVariant(node.literal);
    bool isNil = false;
    const std::optional<QVariant> value = valueFor(column.type, raw, &isNil);
    // Arguments are numbered from 1 in messages: placeholder 0 is 'argument 1'.
    const QString what = node.placeholder >= 0
                             ? QStringLiteral("argument %1").arg(node.placeholder + 1)
                             : QStringLiteral("literal");
    if (!value) {
        out.error = QStringLiteral("%1 of predicate \"%2\" does not fit field '%3' (%4)")
                        .arg(what, text_, QString::fromStdString(column.name),
                             QString::fromLatin1(propertyTypeName(column.type)));
        return false;
    }
    const std::string& col = column.quoted;
    if (node.op == Op::Contains || node.op == Op::BeginsWith) {
        // CONTAINS and BEGINSWITH need a String column and a value other than nil, so 'title
        // CONTAINS nil' fails here.
        if (column.type != PropertyType::String || isNil) {
            out.error = QStringLiteral("predicate \"%1\": %2 needs a string field and a string")
                            .arg(text_, node.op == Op::Contains ? QStringLiteral("contains")
                                                                : QStringLiteral("beginswith"));
            return false;
        }
        out.where += node.op == Op::Contains ? "corv_contains(" : "corv_beginswith(";
        // The third argument tells the SQL function whether to fold case: 'title CONTAINS[c] %@'
        // becomes corv_contains with the quoted column, ?, and 1.
        out.where += col + ", ?, " + (node.caseInsensitive ? "1)" : "0)");
        out.params.push_back(*value);
        return true;
    }
    // Nil produces IS NULL or IS NOT NULL with no parameter; ordering against nil is refused.
    if (isNil) {
        if (node.op != Op::Eq && node.op != Op::Ne) {
            out.error = QStringLiteral("predicate \"%1\": nil can only be compared with = or !=")
                            .arg(text_);
            return false;
        }
        out.where += col + (node.op == Op::Eq ? " IS NULL" : " IS NOT NULL");
        return true;
    }
    // Indexed by the numeric value of node.op; Contains and BeginsWith have returned above, so
    // only plain comparisons reach it.
    static const char* const ops[] = {" = ?", " != ?", " < ?", " <= ?", " > ?", " >= ?"};
    // In SQL, 'col != ?' is NULL for a row whose value is NULL, which drops the row, while IS NOT
    // yields true for it.
    if (node.op == Op::Ne && column.optional)
        out.where += col + " IS NOT ?"; // an absent value differs from every value
    else
        out.where += col + ops[int(node.op)];
    out.params.push_back(*value);
    return true;
}

namespace {

// The needle of one statement, prepared once and kept as auxiliary data of its argument.
struct Needle {
    QString text;      // folded when the match folds case
    QByteArray utf8;   // the same in UTF-8
    bool ascii = true; // every character is ASCII
    // Its code points, each folded once more as the haystack's are when the match folds case.
    std::u32string codePoints;
};

// What the comparison needs to know of each character below kTabled (the planes in which
// characters compose; any character above is treated as not settled).
constexpr char32_t kTabled = 0x20000;
enum CharFlags : unsigned char {
    // A character that is its own composed form, and that composes with nothing before it: text
    // of such characters only is its own composed form, and is compared as it is.
    kSettled = 1,
    kFolds = 2, // folding case changes it
};

// Built on first use for every code point below kTabled. Each starts settled and gains kFolds when
// case folding changes it. It loses kSettled when it has a non-zero combining class, is a later
// part of a canonical decomposition, or is changed by NFC on its own.
const std::vector<unsigned char>& charFlags() {
    static const std::vector<unsigned char> table = [] {
        std::vector<unsigned char> flags(kTabled, kSettled);
        for (char32_t c = 0; c < kTabled; ++c) {
            if (QChar::toCaseFolded(c) != c)
                flags[c] |= kFolds;
            if (QChar::combiningClass(c) != 0)
                flags[c] &= ~kSettled;
            // Characters without a canonical decomposition stop here, keeping the flags set above.
            if (QChar::decompositionTag(c) != QChar::Canonical)
                continue;
            // Every part after the first composes with what stands before it.
            const QList<uint> parts = QChar::decomposition(c).toUcs4();
            for (qsizetype i = 1; i < parts.size(); ++i) {
                // Parts at or above kTabled are left out; decodeUtf8 counts such characters as not
                // settled anyway.
                if (parts[i] < kTabled)
                    flags[parts[i]] &= ~kSettled;
            }
            const QString alone = QString::fromUcs4(&c, 1);
            // A character that NFC rewrites even when it stands alone is not its own composed
            // form.
            if (alone.normalized(QString::NormalizationForm_C) != alone)
                flags[c] &= ~kSettled;
        }
        return flags;
    }();
    return table;
}

bool isAscii(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// Folds A-Z only; for ASCII this agrees with full case folding.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// SQLite keeps auxiliary data for argument 1 while that argument stays the same across rows, so
// the needle is composed, folded and decoded once rather than per row. fold comes from the literal
// third argument that appendSql writes, which is constant within a statement.
const Needle* preparedNeedle(sqlite3_context* ctx, sqlite3_value* value, bool fold) {
    if (auto* cached = static_cast<Needle*>(sqlite3_get_auxdata(ctx, 1)))
        return cached;
    auto* made = new Needle;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // A null text pointer reads as no bytes.
    const QString plain = QString::fromUtf8(text, text ? sqlite3_value_bytes(value) : 0)
                              .normalized(QString::NormalizationForm_C);
    // Folding can leave the composed form (a folded letter may decompose).
    made->text = fold ? plain.toCaseFolded().normalized(QString::NormalizationForm_C) : plain;
    made->utf8 = made->text.toUtf8();
    made->ascii = isAscii(made->utf8.constData(), std::size_t(made->utf8.size()));
    // Haystack characters are folded one at a time after composing, so the needle's code points
    // get the same per-character fold on top of the whole-string fold.
    for (const char32_t c : QStringView(made->text).toUcs4())
        made->codePoints.push_back(fold ? QChar::toCaseFolded(c) : c);
    // From here SQLite holds the needle and frees it with this deleter.
    sqlite3_set_auxdata(ctx, 1, made, [](void* p) { delete static_cast<Needle*>(p); });
    return made;
}

// ASCII text against an ASCII needle, folding A-Z when asked.
template <bool BeginsWith>
bool asciiMatch(const char* hay, std::size_t n, const QByteArray& needle, bool fold) {
    // An empty needle matches any text.
    const std::size_t m = std::size_t(needle.size());
    if (m == 0)
        return true;
    // A needle longer than the text cannot match, and returning here keeps n - m from wrapping
    // below zero.
    if (m > n)
        return false;
    const char* pin = needle.constData();
    // BeginsWith tries only offset 0, while contains tries every start up to n - m: for 'abcab'
    // and 'ab' that is 0 to 3, with a match at 0.
    const std::size_t lastStart = BeginsWith ? 0 : n - m;
    for (std::size_t i = 0; i <= lastStart; ++i) {
        std::size_t k = 0;
        if (fold) {
            // Only the text is lowered, because the needle was folded when it was prepared.
            while (k < m && asciiLower(hay[i + k]) == pin[k])
                ++k;
        } else {
            while (k < m && hay[i + k] == pin[k])
                ++k;
        }
        if (k == m)
            return true;
    }
    return false;
}

// Writes the code points of UTF-8 text to `out`, which has room for one per byte, and returns
// their number; -1 when the bytes are no UTF-8. `allSettled` tells whether each of them is.
std::ptrdiff_t decodeUtf8(const char* text, std::size_t n, char32_t* out, bool& allSettled) {
    const std::vector<unsigned char>& flags = charFlags();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* const end = p + n;
    char32_t* const first = out;
    // settled is and-ed with each character's flags, so it keeps kSettled only if every character
    // has it.
    unsigned char settled = kSettled;
    while (p < end) {
        char32_t c = *p;
        if (c < 0x80) {
            settled &= flags[c];
            *out++ = c;
            ++p;
            continue;
        }
        std::ptrdiff_t extra = 0;
        char32_t least = 0;
        // A lead byte 110xxxxx, 1110xxxx or 11110xxx gives 1, 2 or 3 continuation bytes and the
        // least value that length may encode; a stray continuation byte or a lead from 0xF8 up is
        // rejected.
        if ((c & 0xE0) == 0xC0) {
            extra = 1, c &= 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, c &= 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, c &= 0x07, least = 0x10000;
        } else {
            return -1;
        }
        // end - p counts the lead byte too, so more than extra bytes must remain.
        if (end - p <= extra)
            return -1;
        for (std::ptrdiff_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return -1;
            c = (c << 6) | (p[i] & 0x3F);
        }
        p += extra + 1;
        // Overlong forms, values beyond U+10FFFF and surrogates are rejected: C0 80 decodes to 0,
        // below the least 0x80, and fails.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return -1;
        // Characters above the table count as not settled.
        settled &= c < kTabled ? flags[c] : 0;
        *out++ = c;
    }
    allSettled = (settled & kSettled) != 0;
    return out - first;
}

// The composed form of UTF-8 text as code points, each folded when asked; nothing when the bytes
// are no UTF-8. Composing never reaches back over a settled character, so text of settled
// characters only (all of a Japanese list, most text of most scripts) is taken as it is, and
// only a run of other characters, with the settled one before it, is composed, on its own. The
// view lasts until the next call on the same thread.
std::optional<std::u32string_view> composedCodePoints(const char* text, std::size_t n, bool fold) {
    // The buffers are thread-local and only grow, so repeated calls reuse them; the returned view
    // points into one of them, which is why it lasts only until the next call.
    thread_local std::u32string decoded;
    thread_local std::u32string composed;
    // One slot per byte suffices, as UTF-8 never yields more code points than bytes.
    if (decoded.size() < n)
        decoded.resize(n);
    bool allSettled = true;
    const std::ptrdiff_t count = decodeUtf8(text, n, decoded.data(), allSettled);
    if (count < 0)
        return std::nullopt;
    char32_t* first = decoded.data();
    std::size_t size = std::size_t(count);
    if (!allSettled) {
        const std::vector<unsigned char>& flags = charFlags();
        const auto settled = [&flags](char32_t c) { return c < kTabled && (flags[c] & kSettled); };
        composed.clear();
        for (std::size_t i = 0; i < size;) {
            std::size_t other = i; // the next character that is not settled
            while (other < size && settled(first[other]))
                ++other;
            if (other == size) {
                composed.append(first + i, size - i);
                break;
            }
            // The run starts at the settled character just before the first unsettled one, since a
            // mark composes with what precedes it: for 'a', 'e', U+0301, 'a' is copied and 'e'
            // with U+0301 is composed to one character.
            const std::size_t run = other > i ? other - 1 : other; // from the settled one before
            composed.append(first + i, run - i);
            std::size_t next = other + 1;
            // The run goes on through the following unsettled characters and stops before the next
            // settled one.
            while (next < size && !settled(first[next]))
                ++next;
            const QString runComposed = QString::fromUcs4(first + run, qsizetype(next - run))
                                            .normalized(QString::NormalizationForm_C);
            for (const char32_t c : QStringView(runComposed).toUcs4())
                composed.push_back(c);
            i = next;
        }
        first = composed.data();
        size = composed.size();
    }
    // Folding follows composing, character by character: ASCII through asciiLower, table
    // characters only when marked kFolds, and anything above the table always through QChar.
    if (fold) {
        const std::vector<unsigned char>& flags = charFlags();
        for (char32_t* c = first; c != first + size; ++c) {
            if (*c < 0x80)
                *c = char32_t(asciiLower(char(*c)));
            else if (*c >= kTabled || (flags[*c] & kFolds))
                *c = QChar::toCaseFolded(*c);
        }
    }
    return std::u32string_view(first, size);
}

template <bool BeginsWith> void matchFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL field or needle never matches, and the result is 0 rather than SQL NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const bool fold = sqlite3_value_int(argv[2]) != 0;
    std::unique_ptr<Needle> uncached;
    const Needle* needle = preparedNeedle(ctx, argv[1], fold);
    if (!needle) {
        uncached = std::make_unique<Needle>();
        needle = uncached.get();
    }
    // A search runs this on every title and memo, so ASCII text is compared in place, and other
    // text one folded code point at a time without going through QString. Both sides are
    // compared in composed form, so that a letter with its accent as one character and the same
    // letter followed by a combining accent are one text (ASCII is its own composed form).
    const auto* hay = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::size_t n = hay ? std::size_t(sqlite3_value_bytes(argv[0])) : 0;
    bool match = false;
    std::optional<std::u32string_view> text;
    // Three paths: ASCII text against an ASCII needle compared in place, valid UTF-8 compared as
    // composed code points, and anything else through QString.
    if (needle->ascii && isAscii(hay, n)) {
        match = asciiMatch<BeginsWith>(hay, n, needle->utf8, fold);
    } else if ((text = composedCodePoints(hay, n, fold))) {
        // An empty needle matches here too, as starts_with and find both accept an empty view.
        match = BeginsWith ? text->starts_with(needle->codePoints)
                           : text->find(needle->codePoints) != std::u32string_view::npos;
    } else { // not UTF-8: as QString reads it
        // QString::fromUtf8 replaces malformed bytes instead of failing, so such text is still
        // searched.
        const QString haystack =
            QString::fromUtf8(hay, qsizetype(n)).normalized(QString::NormalizationForm_C);
        const Qt::CaseSensitivity sensitivity = fold ? Qt::CaseInsensitive : Qt::CaseSensitive;
        match = BeginsWith ? haystack.startsWith(needle->text, sensitivity)
                           : haystack.contains(needle->text, sensitivity);
    }
    sqlite3_result_int(ctx, match ? 1 : 0);
}

} // namespace

// Installs the two three-argument functions that appendSql's SQL calls, so it must run on every
// connection that executes those WHERE clauses; both are registered as deterministic and free of
// side effects.
void registerPredicateFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "corv_contains", 3, flags, nullptr, &matchFunction<false>,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "corv_beginswith", 3, flags, nullptr, &matchFunction<true>,
                               nullptr, nullptr, nullptr);
}

} // namespace store::detail
