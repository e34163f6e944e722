#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace store::detail {

struct ClassInfo;

// A parsed NSPredicate-style filter over the scalar fields of one class. Parsing is done once
// per class and text (the core caches it); the SQL is made per use, when the arguments are
// known, and every value goes into the statement as a bound parameter.
class Predicate {
public:
    static std::shared_ptr<const Predicate> parse(const QString& text, const ClassInfo& cls,
                                                  QString* error);

    struct Sql {
        std::string where; // over alias t
        std::vector<QVariant> params;
        QString error;
    };
    Sql toSql(const QVariantList& arguments) const;

    const std::set<std::string>& fields() const { return fields_; }
    int placeholderCount() const { return placeholders_; }

    enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Contains, BeginsWith };
    struct Nil {};
    using Literal = std::variant<Nil, bool, qint64, double, QString>;
    struct Node {
        enum class Kind { And, Or, Not, Compare } kind = Kind::Compare;
        int left = -1, right = -1; // child nodes
        int column = -1;
        Op op = Op::Eq;
        bool caseInsensitive = false;
        int placeholder = -1; // index of %@, or -1 for the literal
        Literal literal;
    };

private:
    friend class PredicateParser;
    bool appendSql(int node, const QVariantList& arguments, Sql& out) const;

    const ClassInfo* cls_ = nullptr;
    QString text_;
    std::vector<Node> nodes_;
    int root_ = -1;
    int placeholders_ = 0;
    std::set<std::string> fields_;
};

// Registers the functions that predicates use on a connection: corv_contains(haystack, needle,
// foldCase) and corv_beginswith(...), which fold case for every Unicode letter, take canonically
// equivalent texts (composed or decomposed accents) as equal and treat every character of the
// needle literally.
void registerPredicateFunctions(sqlite3* db);

} // namespace store::detail
