// The string hash map: hashing, buckets, growth, iteration order, the fail-fast
// iterator, equality and ownership of keys and values.
#include "common/stringhash.h"
#include "common/stringlist.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A value that counts its destructions, to see which operations free values.
struct CountedValue : TObject {
    // Keeps the counter's address, so each destruction increments a count that outlives the
    // objects.
    explicit CountedValue(int *deaths) : deaths(deaths) {}
    ~CountedValue() override { ++*deaths; }
    std::string className() const override { return "CountedValue"; }
    int *deaths;
};

// Walks the map's own iterator from its first entry until hasNext is false, bounded by getCount;
// an empty map returns before any iterator is made.
QStringList iterationOrder(tStringHash &map)
{
    QStringList keys;
    if (map.getCount() == 0)
        return keys;
    auto it = map.getIterator();
    for (int i = 0; i < map.getCount(); ++i) {
        keys << it->getKey();
        if (!it->hasNext())
            break;
        it->next();
    }
    return keys;
}

// Keys go in with null values in list order, and that order decides the order within a bucket's
// chain.
void addKeys(tStringHash &map, const QStringList &keys)
{
    for (const QString &k : keys)
        map.setValue(k, nullptr);
}

// Runs f and returns the what() text of any std::exception it throws, or "<no exception>" when it
// returns normally.
template <typename F>
std::string messageOf(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "<no exception>";
}

} // namespace

TEST(StringHashKeys, HashIsThirtyOneTimesOverTheBytes)
{
    struct Case {
        QString text;
        int32_t sensitive;
        int32_t noCase;
    };
    // Each step is h = 31*h + byte, so "ab" gives 97*31 + 98 = 3105; the no-case key upper-cases
    // first, giving 65*31 + 66 = 2081, which is why "Name" and "NAME" share a no-case hash.
    const Case cases[] = {
        {"", 0, 0},
        {"a", 97, 65},
        {"ab", 3105, 2081},
        {"Hello World", -862545276, 568232580}, // wraps past 2^31
        {"Name", 2420395, 2388619},
        {"NAME", 2388619, 2388619},
        {QString::fromUtf8("\xc3\xa9"), 233, 233},       // e-acute: one ISO-8859-1 byte
        {QString::fromUtf8("\xe2\x82\xac"), 221388, 221388}, // euro sign: its UTF-8 bytes
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tString(c.text).hashCode(), c.sensitive) << c.text.toStdString();
        EXPECT_EQ(tStringNoCase(c.text).hashCode(), c.noCase) << c.text.toStdString();
    }
    // 862545276 mod 10 is 6, so the bucket comes from the hash's magnitude; INT32_MIN, whose
    // magnitude does not fit in 32 bits, must still land in 0 to 20.
    EXPECT_EQ(tHashTable::bucketIndex(-862545276, 10), 6);
    const int minBucket = tHashTable::bucketIndex(INT32_MIN, 21);
    EXPECT_GE(minBucket, 0);
    EXPECT_LT(minBucket, 21);
}

TEST(StringHashKeys, CompareToChecksTheOtherClass)
{
    tString name("Name");
    tStringNoCase upper("NAME");
    TStringList list;
    EXPECT_GT(tString("abc").compareTo(&name), 0); // byte order: 'a' follows 'N'
    EXPECT_LT(tString("Nam").compareTo(&name), 0);
    EXPECT_EQ(upper.compareTo(&name), 0);          // a no-case key accepts a tString
    EXPECT_NE(name.compareTo(&upper), 0);          // but a tString compares exactly
    // Comparing with any other class throws ECompareException naming both classes, and the no-case
    // key names itself tString too.
    EXPECT_EQ(messageOf([&] { name.compareTo(&list); }),
              "tString cannot be compared with TStringList");
    EXPECT_EQ(messageOf([&] { upper.compareTo(&list); }),
              "tString cannot be compared with TStringList");
    EXPECT_THROW(name.compareTo(&list), ECompareException);

    tHashEntry entry(&name, nullptr);
    tHashEntry same(new tString("Name"), nullptr);
    EXPECT_EQ(entry.compareTo(&same), 0);
    // Entries compare by key and only with other entries.
    EXPECT_EQ(messageOf([&] { entry.compareTo(&name); }),
              "tHashEntry cannot be compared with tString");
    delete same.key;

    // The euro sign's UTF-8 bytes are also three ISO-8859-1 characters: same bytes, and
    // so the same hash, but two different keys.
    const QString euro = QString::fromUtf8("\xe2\x82\xac");
    const QString threeLatin1 = QString::fromLatin1("\xe2\x82\xac");
    const tString latin1Key(threeLatin1), euroKey(euro);
    EXPECT_GT(euroKey.compareTo(&latin1Key), 0);
    EXPECT_LT(latin1Key.compareTo(&euroKey), 0);
    EXPECT_EQ(euroKey.hashCode(), latin1Key.hashCode());
    // The first argument false makes keys case-insensitive; the two keys share a bucket, but
    // compareTo tells them apart, so both are stored.
    tStringHash map(false, 10);
    EXPECT_TRUE(map.setValue(euro, nullptr));
    EXPECT_TRUE(map.setValue(threeLatin1, nullptr));
    EXPECT_EQ(map.getCount(), 2);
    EXPECT_TRUE(map.containsKey(euro));

    EXPECT_EQ(tHashEntry::compareNullSafe(nullptr, nullptr), 0);
    EXPECT_EQ(tHashEntry::compareNullSafe(&name, nullptr), -1);
    EXPECT_EQ(tHashEntry::compareNullSafe(nullptr, &name), -1);
}

TEST(StringHashTable, ThresholdRoundsHalvesToEven)
{
    // Each threshold is capacity times 0.75 with halves rounded to even: 10 gives 7.5, so 8; 6
    // gives 4.5, so 4; 14 gives 10.5, so 10; 21 gives 15.75, so 16.
    const std::pair<int, int> cases[] = {{10, 8}, {21, 16}, {43, 32}, {87, 65},
                                         {175, 131}, {351, 263}, {6, 4}, {14, 10}};
    for (auto [capacity, threshold] : cases)
        EXPECT_EQ(tHashTable::thresholdFor(capacity, 0.75), threshold) << capacity;
}

TEST(StringHashTable, GrowsWhenTheTenthKeyIsAddedAndKeepsItsOrder)
{
    tStringHash map(true, 10);
    addKeys(map, {"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    EXPECT_EQ(map.table().capacity(), 10);
    // Iteration climbs the buckets: "d" is 100 mod 10 = 0 through "i" at 5, then "a" at 7, "b" at
    // 8 and "c" at 9.
    EXPECT_EQ(iterationOrder(map), QStringList({"d", "e", "f", "g", "h", "i", "a", "b", "c"}));

    map.setValue("j", nullptr);
    // The tenth key grows the table to 2*10 + 1 = 21 buckets, so "i" is 105 mod 21 = 0, "j" is 1
    // and "a" is 97 mod 21 = 13.
    EXPECT_EQ(map.table().capacity(), 21);
    EXPECT_EQ(map.table().threshold(), 16);
    EXPECT_EQ(map.getCount(), 10);
    EXPECT_EQ(iterationOrder(map),
              QStringList({"i", "j", "a", "b", "c", "d", "e", "f", "g", "h"}));
}

TEST(StringHashTable, ChainsRunFromTheNewestEntryAndReverseOnGrowth)
{
    tStringHash chain(true, 10);
    addKeys(chain, {"a", "b", "k"}); // "a" and "k" share bucket 7
    EXPECT_EQ(iterationOrder(chain), QStringList({"k", "a", "b"}));

    tStringHash map(true, 10);
    // Both hash to 98*31 + 112 = 99*31 + 81 = 3150, bucket 0, where "d" was added last and so
    // leads the chain.
    addKeys(map, {"bp", "cQ", "a", "b", "c", "d", "e", "f", "g"}); // bp and cQ hash alike
    EXPECT_EQ(iterationOrder(map),
              QStringList({"d", "cQ", "bp", "e", "f", "g", "a", "b", "c"}));
    // 3150 mod 21 is still 0, but the pair now come out as bp then cQ, the reverse of their order
    // before.
    map.setValue("h", nullptr);
    EXPECT_EQ(iterationOrder(map),
              QStringList({"bp", "cQ", "a", "b", "c", "d", "e", "f", "g", "h"}));

    tStringHash placeholders(true, 10);
    addKeys(placeholders, {"[QS:NAME]", "[QS:PREFIX]", "[QS:SUFFIX]"});
    EXPECT_EQ(iterationOrder(placeholders),
              QStringList({"[QS:SUFFIX]", "[QS:PREFIX]", "[QS:NAME]"}));
}

TEST(StringHashMap, SetGetRemoveAndCase)
{
    TStringList one, two;
    tStringHash sensitive(true, 10);
    EXPECT_TRUE(sensitive.setValue("Name", &one));
    EXPECT_TRUE(sensitive.setValue("NAME", &two));
    EXPECT_EQ(sensitive.getCount(), 2);
    EXPECT_EQ(sensitive.getValue("Name"), &one);
    EXPECT_EQ(sensitive.getValue("name"), nullptr);

    tStringHash folded(false, 10);
    EXPECT_TRUE(folded.setValue("Name", &one));
    // A case-insensitive replacement returns false and swaps in the new value, but keeps the key's
    // first spelling.
    EXPECT_FALSE(folded.setValue("NAME", &two));
    EXPECT_EQ(folded.getCount(), 1);
    EXPECT_TRUE(folded.containsKey("nAmE"));
    EXPECT_EQ(folded.getValue("name"), &two);
    EXPECT_EQ(iterationOrder(folded), QStringList({"Name"})); // the first spelling stays

    EXPECT_EQ(folded.remove("absent"), nullptr);
    EXPECT_EQ(folded.remove("NAME"), &two);
    EXPECT_EQ(folded.getCount(), 0);
    EXPECT_FALSE(folded.containsKey("Name"));
}

TEST(StringHashMap, ContainsValueUsesKeyEquality)
{
    TStringList list;
    tString text("x");
    tString sameText("x");
    tStringNoCase noCase("x");
    tStringHash map(true, 10);
    map.setValue("list", &list);
    map.setValue("text", &text);

    EXPECT_FALSE(map.containsValue(&list)); // not comparable: equal to nothing
    EXPECT_TRUE(map.containsValue(&text));
    EXPECT_TRUE(map.containsValue(&sameText));
    EXPECT_FALSE(map.containsValue(&noCase)); // another class is never equal
    EXPECT_FALSE(map.containsValue(nullptr));
    map.setValue("none", nullptr);
    EXPECT_TRUE(map.containsValue(nullptr));
}

TEST(StringHashMap, OnlyDeleteAllFreesValues)
{
    int deaths = 0;
    auto *kept = new CountedValue(&deaths);
    auto *replaced = new CountedValue(&deaths);
    {
        tStringHash map(true, 10);
        map.setValue("a", replaced);
        // Replacing returns false and drops replaced from the map without destroying it; remove,
        // clear and destroying the map free nothing either.
        EXPECT_FALSE(map.setValue("a", kept));
        EXPECT_EQ(map.remove("a"), kept);
        map.setValue("b", kept);
        map.clear();
        EXPECT_EQ(map.getCount(), 0);
        map.setValue("c", kept);
    } // destroying the map keeps the values
    EXPECT_EQ(deaths, 0);

    tStringHash map(true, 10);
    map.setValue("a", kept);
    map.setValue("b", replaced);
    map.setValue("again", kept); // one object under two keys is freed once
    // deleteAll frees each distinct value once, kept and replaced, hence 2.
    map.deleteAll();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(map.getCount(), 0);
}

TEST(StringHashIterator, EmptyMapAndWalkPastTheEnd)
{
    tStringHash map(true, 10);
    auto empty = map.getIterator();
    EXPECT_FALSE(empty->hasNext());
    EXPECT_FALSE(empty->isValid());
    EXPECT_EQ(empty->getKeyObject(), nullptr);
    EXPECT_EQ(empty->getKey(), QString());
    empty->next(); // nothing to step to
    EXPECT_EQ(messageOf([&] { empty->setValue(nullptr); }), "The entry is not valid");

    map.setValue("only", nullptr);
    auto it = map.getIterator();
    EXPECT_TRUE(it->isValid());
    EXPECT_FALSE(it->hasNext());
    it->next();
    EXPECT_FALSE(it->isValid());
    EXPECT_EQ(it->getKeyObject(), nullptr);
    it->next(); // a second step past the end stays there
    EXPECT_EQ(it->getKeyObject(), nullptr);
}

TEST(StringHashIterator, FailsFastAfterChangesThroughTheMap)
{
    TStringList value;
    tStringHash map(true, 10);
    addKeys(map, {"a", "b"});

    auto it = map.getIterator();
    // Replacing a value and removing an absent key leave the map's structure as it was, so the
    // iterator stays usable and sees the new value.
    EXPECT_FALSE(map.setValue("a", &value)); // a replacement keeps iterators valid
    EXPECT_EQ(map.remove("absent"), nullptr); // so does removing an absent key
    EXPECT_TRUE(it->isUnchanged());
    EXPECT_EQ(it->getValue(), &value);

    it->setValue(nullptr);
    EXPECT_EQ(map.getValue("a"), nullptr);

    // Adding a key is a structural change: from then on every call on the old iterator throws.
    map.setValue("c", nullptr);
    EXPECT_FALSE(it->isUnchanged());
    const std::string stale = "Iterator no longer valid";
    EXPECT_EQ(messageOf([&] { it->next(); }), stale);
    EXPECT_EQ(messageOf([&] { it->hasNext(); }), stale);
    EXPECT_EQ(messageOf([&] { it->getKey(); }), stale);
    EXPECT_EQ(messageOf([&] { it->setValue(nullptr); }), stale);

    // Both clear and deleteAll invalidate iterators; a key is added back so the next round starts
    // non-empty.
    for (bool deleteAll : {false, true}) {
        auto before = map.getIterator();
        deleteAll ? map.deleteAll() : map.clear();
        EXPECT_EQ(messageOf([&] { before->isValid(); }), stale);
        addKeys(map, {"a"});
    }
}

TEST(StringHashIterator, RemoveThroughTheIteratorKeepsItUsable)
{
    tStringHash map(true, 10);
    addKeys(map, {"a", "b", "c"});
    auto it = map.getIterator();
    ASSERT_EQ(it->getKey(), "a");
    // Removing through the iterator keeps it in step with the map; its current entry is empty
    // until next moves on.
    it->remove();
    EXPECT_TRUE(it->isUnchanged());
    EXPECT_EQ(map.getCount(), 2);
    EXPECT_FALSE(map.containsKey("a"));
    EXPECT_FALSE(it->isValid());
    EXPECT_EQ(it->getKeyObject(), nullptr);
    EXPECT_TRUE(it->hasNext());
    it->remove(); // a second remove before next does nothing
    EXPECT_EQ(map.getCount(), 2);

    it->next();
    EXPECT_EQ(it->getKey(), "b");
    EXPECT_TRUE(it->hasNext());
    it->next();
    EXPECT_EQ(it->getKey(), "c");
    it->remove();
    EXPECT_FALSE(it->hasNext());
    EXPECT_EQ(iterationOrder(map), QStringList({"b"}));
}

TEST(StringHashIterator, GetKeyRejectsKeysThatAreNotStrings)
{
    struct Number : tComparable {
        explicit Number(int n) : n(n) {}
        std::string className() const override { return "Number"; }
        int compareTo(const TObject *other) const override
        {
            return n - static_cast<const Number *>(other)->n;
        }
        int32_t hashCode() const override { return n; }
        int n;
    };
    // A tHashTable takes any comparable key, here hashing to 3; only the string iterator's getKey
    // insists on tString.
    tHashTable table(10, 0.75, nullptr, true);
    table.put(new Number(3), nullptr);
    EXPECT_FALSE(table.put(new Number(3), nullptr)); // the passed key is freed
    tStrHashIterator it(&table);
    EXPECT_EQ(messageOf([&] { it.getKey(); }), "Wrong type. Expecting tString, got Number");
}
