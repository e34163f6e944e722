// Predicates: what matches, and what is refused.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace {

// Six books with one-letter ids and no b. Pages: a 100, c 10, d 300, e 40, f 500, g 60. Only c and
// e are read, and only a (1000 ms) and e (2000 ms) have a due time.
class PredicateTest : public ::testing::Test {
protected:
    void SetUp() override {
        Book a = makeBook("a", "Straße der ÖLMÜHLE", 100);
        a.due = QDateTime::fromMSecsSinceEpoch(1000);
        Book c = makeBook("c", "Жук", 10, true);
        // These titles check that % and _ are matched as plain characters. f contains "100" and
        // "sure" but not "0%", and it contains "axb" but not "a_b".
        Book d = makeBook("d", "100% sure", 300);
        Book e = makeBook("e", "a_b", 40, true);
        e.due = QDateTime::fromMSecsSinceEpoch(2000);
        Book f = makeBook("f", "1000 sure and axb", 500);
        Book g = makeBook("g", "ΣΟΦΙΑ", 60);
        EXPECT_TRUE(realm.write([&] {
            // A refused add fails its own EXPECT, but the loop goes on with the rest.
            for (Book* b : {&a, &c, &d, &e, &f, &g})
                EXPECT_TRUE(realm.add(*b));
        }));
    }

    // Concatenates the one-character ids and sorts them, so expected strings do not depend on
    // result order; an empty result gives "".
    std::string ids(const store::Results<Book>& books) {
        std::string out;
        for (const Book& b : books)
            out += b.id.toStdString();
        std::sort(out.begin(), out.end());
        return out;
    }

    // dir is declared before realm so the directory exists when the file opens; SetUp runs after
    // both are built.
    corvtest::ScratchDir dir;
    store::Realm realm = *store::Realm::open(libraryConfig(dir.file("library.db")));
};

// Worked example: "(pages < 50 OR pages >= 300) && read == NO" picks c, e, d and f by pages, then
// keeps only the unread d and f.
TEST_F(PredicateTest, MatchesTheRightRecords) {
    // Each %@ in predicate is filled from args in order; expected is the sorted id string.
    struct Case {
        const char* predicate;
        QVariantList args;
        const char* expected;
    };
    // Without [c], matching is case-sensitive: "SURE" finds nothing and "sure" finds d and f. "due
    // != %@" counts a nil due as unequal, so only a is dropped. The quoted argument to "title =
    // %@" is compared as a value and not parsed as predicate text.
    const Case cases[] = {
        {"title contains[c] %@", {QStringLiteral("ölmühle")}, "a"},
        {"title contains[c] %@", {QStringLiteral("жУК")}, "c"},
        {"title contains[c] %@", {QStringLiteral("σοφια")}, "g"},
        {"title contains %@", {QStringLiteral("жук")}, ""},
        {"title contains %@", {QStringLiteral("Жук")}, "c"},
        {"title contains[c] %@", {QStringLiteral("0%")}, "d"},
        {"title contains[c] %@", {QStringLiteral("a_b")}, "e"},
        {"title beginswith[c] %@", {QStringLiteral("straße")}, "a"},
        {"title contains[c] %@", {QStringLiteral("DER ö")}, "a"},
        {"title contains[c] %@", {QStringLiteral("DER")}, "a"},
        {"title contains %@", {QStringLiteral("SURE")}, ""},
        {"title contains %@", {QStringLiteral("sure")}, "df"},
        {"title beginswith[c] %@", {QStringLiteral("100")}, "df"},
        {"title beginswith %@", {QStringLiteral("sure")}, ""},
        {"title contains[c] %@ OR id contains[c] %@",
         {QStringLiteral("SURE"), QStringLiteral("C")},
         "cdf"},
        {"read == %@", {true}, "ce"},
        {"read = NO", {}, "adfg"},
        {"read = YES", {}, "ce"},
        {"read == %@ AND due != nil", {false}, "a"},
        {"due = nil", {}, "cdfg"},
        {"due != %@", {QDateTime::fromMSecsSinceEpoch(1000)}, "cdefg"},
        {"pages > 100 AND NOT read = YES", {}, "df"},
        {"(pages < 50 OR pages >= 300) && read == NO", {}, "df"},
        {"pages <= %@", {qint64(40)}, "ce"},
        {"title = 'Жук'", {}, "c"},
        {"title == \"a_b\"", {}, "e"},
        {"title = %@", {QStringLiteral("x' OR 1=1 --")}, ""},
        {"id = %@", {QStringLiteral("d")}, "d"},
    };
    for (const Case& c : cases) {
        store::Results<Book> found = realm.objects<Book>();
        // filter takes placeholder values as separate parameters, so the argument count picks the
        // call; no case has more than two.
        switch (c.args.size()) {
        case 0:
            found = found.filter(QString::fromUtf8(c.predicate));
            break;
        case 1:
            found = found.filter(QString::fromUtf8(c.predicate), c.args[0]);
            break;
        default:
            found = found.filter(QString::fromUtf8(c.predicate), c.args[0], c.args[1]);
            break;
        }
        // Validity is checked first so a parse error prints its message rather than just a wrong
        // id set.
        EXPECT_TRUE(found.isValid()) << c.predicate << ": " << found.error().toStdString();
        EXPECT_EQ(ids(found), c.expected) << c.predicate;
    }
}

// Text in any script: case is folded one character to one character, a character composed and
// the same character written with its marks apart are one text, and text without case (Japanese)
// compares as written, also beside letters that fold.
TEST_F(PredicateTest, TextMatchesInEveryScript) {
    // title becomes one book; comparison is spliced into the predicate text; matches says whether
    // that one book is found.
    struct Case {
        const char* title;
        const char* comparison;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"請求書を送付済み。", "contains[c]", "請求書", true},
        {"請求書を送付済み。", "contains[c]", "請求済", false},
        {"請求書を送付済み。", "contains", "済み。", true},
        {"請求書を送付済み。", "beginswith[c]", "請求", true},
        {"請求書を送付済み。", "beginswith", "送付", false},
        {"ＰＤＦの請求書", "contains[c]", "ｐｄｆの", true},
        {"ＰＤＦの請求書", "contains", "ｐｄｆ", false},
        {"Meeting会議ABC", "contains[c]", "議abc", true},
        {"Meeting会議ABC", "contains", "abc", false},
        {"会議の議事録", "contains[c]", "minutes", false},
        {"ガイドを作る", "contains[c]", "カ\u3099イド", true},
        {"カ\u3099イドを作る", "contains", "ガイド", true},
        {"カ\u3099イドを作る", "beginswith[c]", "カイ", false},
        {"한글 문서", "contains[c]", "\u1112\u1161\u11ab\u1100\u1173\u11af", true},
        {"\u1112\u1161\u11ab\u1100\u1173\u11af 문서", "beginswith", "한글", true},
        {"\uf900の字", "contains", "\u8c48", true},
        {"抵抗は5\u2126", "contains[c]", "5ω", true},
        {"温度は300\u212a", "contains[c]", "300k", true},
        {"Café au lait", "contains[c]", "CAFE\u0301", true},
        {"Cafe\u0301 au lait", "beginswith[c]", "café", true},
        {"İstanbul", "contains[c]", "istanbul", false},
        {"STRASSE", "contains[c]", "straße", false},
        {"報告📎済", "contains[c]", "📎済", true},
        {"𠮟る", "contains[c]", "𠮟", true},
        {"ΣΟΦΊΑ και σοφία", "contains[c]", "σοφία και", true},
        {"", "contains[c]", "請", false},
    };
    std::vector<Book> books;
    for (const Case& c : cases)
        books.push_back(makeBook(QString::number(books.size()), QString::fromUtf8(c.title), 1));
    // all_of stops at the first refused add and returns false, which fails the write, so
    // ASSERT_TRUE stops the test before any query runs.
    ASSERT_TRUE(realm.write([&] {
        return std::all_of(books.begin(), books.end(), [&](Book& b) { return realm.add(b); });
    }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Pinning the id means each query tests only its own case's title. The comparison goes in
        // through arg, while the id and the needle go through %@.
        const store::Results<Book> found = realm.objects<Book>().filter(
            QStringLiteral("id = %@ AND title %1 %@").arg(QString::fromLatin1(c.comparison)),
            QString::number(i), QString::fromUtf8(c.text));
        ASSERT_TRUE(found.isValid()) << found.error().toStdString();
        // For example, the title that starts with カ followed by a separate voiced mark composes
        // into one character, so "カイ" is not a prefix. "İstanbul" and "STRASSE" do not match
        // because their folding is not one character to one. An empty title contains no non-empty
        // needle.
        EXPECT_EQ(found.count(), c.matches ? 1u : 0u)
            << c.title << " " << c.comparison << " " << c.text;
    }
}

// Generated titles of characters that compose, decompose, fold or do none of these, each with
// pieces of titles for needles: every match is the one QString makes of the composed forms.
TEST_F(PredicateTest, TextMatchesAsQStringComparesComposedForms) {
    // A fixed pool of code points: plain ASCII, precomposed letters, lone combining marks, code
    // points above U+FFFF and letters that fold.
    const QList<char32_t> pool = {
        U'a',      U'K',          U'e',          U'O',          U' ',      U'5',
        U'\u00e9', U'\u00c9',     U'\u0301',     U'\u0308',     U'\u0323', U'\u212a',
        U'\u2126', U'\u017f',     U'\u03a3',     U'\u03c2',     U'\u304b', U'\u304c',
        U'\u3099', U'\u8acb',     U'\uf900',     U'\u8c48',     U'\uff30', U'\uff50',
        U'\u1100', U'\u1161',     U'\u11a8',     U'\uac00',     U'\u0958', U'\u0915',
        U'\u093c', U'\U0001f4ce', U'\U00010400', U'\U0002f800', U'\u0130', U'\u00df'};
    // A linear congruential generator with a fixed seed, so titles and needles are the same on
    // every run. next drops the state's low 8 bits, then reduces modulo bound, giving 0 to
    // bound-1.
    quint32 state = 2024;
    const auto next = [&state](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    const auto randomText = [&](quint32 length) {
        QString text;
        for (quint32 i = 0; i < length; ++i) {
            const char32_t c = pool[qsizetype(next(quint32(pool.size())))];
            // Converts from UTF-32, so pool entries above U+FFFF become surrogate pairs in the
            // QString.
            text += QString::fromUcs4(&c, 1);
        }
        return text;
    };
    std::vector<Book> books;
    // 300 books, t0 to t299, with titles of 1 to 12 code points.
    for (int i = 0; i < 300; ++i)
        books.push_back(makeBook(QStringLiteral("t%1").arg(i), randomText(1 + next(12)), 1));
    ASSERT_TRUE(realm.write([&] {
        return std::all_of(books.begin(), books.end(), [&](Book& b) { return realm.add(b); });
    }));
    QStringList needles;
    for (int i = 0; i < 40; ++i) {
        const QList<uint> title = books[next(quint32(books.size()))].title.toUcs4();
        // Cuts 1 to 3 code points at a random offset. mid stops at the title's end, and the cut
        // may separate a mark from its base.
        const QList<uint> cut = title.mid(next(quint32(title.size())), 1 + next(3));
        const QString piece =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(cut.data()), cut.size());
        // Four needles per piece: the piece, its decomposed form, its uppercase form, and 1 or 2
        // unrelated random code points. 40 rounds give 160 needles, each checked in four
        // comparison modes.
        needles << piece << piece.normalized(QString::NormalizationForm_D) << piece.toUpper()
                << randomText(1 + next(2));
    }
    for (const QString& needle : needles) {
        for (const bool fold : {true, false}) {
            for (const bool prefix : {true, false}) {
                const QString comparison = QString::fromLatin1(prefix ? "beginswith" : "contains") +
                                           QString::fromLatin1(fold ? "[c]" : "");
                // Expected ids come from QString alone: titles and needle are composed to NFC, and
                // when folding the needle is also case-folded before a case-insensitive
                // comparison.
                std::set<QString> expected;
                const Qt::CaseSensitivity cs = fold ? Qt::CaseInsensitive : Qt::CaseSensitive;
                QString composedNeedle = needle.normalized(QString::NormalizationForm_C);
                if (fold)
                    composedNeedle =
                        composedNeedle.toCaseFolded().normalized(QString::NormalizationForm_C);
                for (const Book& b : books) {
                    const QString title = b.title.normalized(QString::NormalizationForm_C);
                    if (prefix ? title.startsWith(composedNeedle, cs)
                               : title.contains(composedNeedle, cs))
                        expected.insert(b.id);
                }
                std::set<QString> found;
                // The id prefix leaves out SetUp's six single-letter books.
                for (const Book& b : realm.objects<Book>().filter(
                         QStringLiteral("id beginswith 't' AND title %1 %@").arg(comparison),
                         needle))
                    found.insert(b.id);
                EXPECT_EQ(found, expected)
                    << comparison.toStdString() << " " << needle.toStdString();
            }
        }
    }
}

// Each case also checks that an invalid result counts 0, has no first record, and stays invalid
// when sorted and filtered further.
TEST_F(PredicateTest, BadPredicatesGiveAnEmptyResultWithAClearError) {
    struct Case {
        const char* predicate;
        QVariantList args;
        const char* inError;
    };
    const Case cases[] = {
        {"colour = %@", {QStringLiteral("red")}, "unknown field 'colour'"},
        {"title = ", {}, "expected a value"},
        {"title = %@", {}, "takes 1 argument(s), 0 given"},
        {"pages = %@", {QStringLiteral("many")}, "does not fit field 'pages'"},
        {"read == %@ AND", {true}, "expected a field name"},
        {"(read = YES", {}, "expected ')'"},
        {"title contains[cd] %@", {QStringLiteral("x")}, "unsupported modifier"},
        {"pages contains %@", {qint64(1)}, "needs a string field"},
        {"pages > nil", {}, "nil can only be compared"},
        {"title = %K", {}, "only %@ placeholders"},
    };
    for (const Case& c : cases) {
        store::Results<Book> found = realm.objects<Book>();
        // No case passes more than one argument.
        found = c.args.isEmpty() ? found.filter(QString::fromUtf8(c.predicate))
                                 : found.filter(QString::fromUtf8(c.predicate), c.args[0]);
        EXPECT_FALSE(found.isValid()) << c.predicate;
        EXPECT_NE(found.error().indexOf(QString::fromUtf8(c.inError)), -1)
            << c.predicate << " → " << found.error().toStdString();
        EXPECT_EQ(found.count(), 0u);
        EXPECT_FALSE(found.first());
        EXPECT_FALSE(found.sorted("title").filter("read = YES").isValid());
    }
    // An unknown sort key also makes the result invalid, with its own message.
    store::Results<Book> badSort = realm.objects<Book>().sorted("colour");
    EXPECT_FALSE(badSort.isValid());
    EXPECT_NE(badSort.error().indexOf("unknown sort field 'colour'"), -1);
}

TEST_F(PredicateTest, SortsAscendingAndDescendingAndNarrowsAFilteredResult) {
    // Passing false sorts descending: f 500, d 300, a 100, g 60, e 40, c 10.
    store::Results<Book> byPages = realm.objects<Book>().sorted("pages", false);
    std::string order;
    for (const Book& b : byPages)
        order += b.id.toStdString();
    EXPECT_EQ(order, "fdagec");
    // The unread books in that order are f, d, a, g; under 200 pages leaves a and g, and a comes
    // first.
    EXPECT_EQ(byPages.filter("read = NO").filter("pages < %@", 200).first().value()->id, "a");
    // Only a (1000 ms) and e (2000 ms) have a due time, and filtering after sorting keeps
    // ascending order, so a is first.
    EXPECT_EQ(realm.objects<Book>().sorted("due").filter("due != nil").first().value()->id, "a");
}

TEST_F(PredicateTest, SortsEqualValuesByTheNextKeyAndFollowsWritesToIt) {
    // Ties of "read" are broken by "pages", both directions, over all records and a list.
    std::string order;
    // read ascending puts the unread a, d, f, g before the read c, e; pages descending orders each
    // group, giving f, d, a, g, e, c.
    for (const Book& b : realm.objects<Book>().sorted({{"read", true}, {"pages", false}}))
        order += b.id.toStdString();
    EXPECT_EQ(order, "fdagec");
    order.clear();
    // read descending puts c and e first; pages ascending within each group gives c, e, g, a, d,
    // f.
    for (const Book& b : realm.objects<Book>().sorted({{"read", false}, {"pages", true}}))
        order += b.id.toStdString();
    EXPECT_EQ(order, "cegadf");
    EXPECT_FALSE(realm.objects<Book>().sorted({{"read", true}, {"colour", true}}).isValid());

    // Unread by ascending pages, so g at 60 comes first.
    store::Results<Book> live = realm.objects<Book>().sorted({{"read", true}, {"pages", true}});
    EXPECT_EQ(live.first().value()->id, "g");
    Book d = *realm.objects<Book>().filter("id = 'd'").first().value();
    ASSERT_TRUE(realm.write([&] {
        d.pages = 1;
        return bool(realm.add(d, store::UpdatePolicy::modified));
    }));
    // d now has 1 page and leads the same live result, which reflects the write without a new
    // query.
    EXPECT_EQ(live.first().value()->id, "d");
}

} // namespace
