/*
 * Tests TStringList and TList: splitting and joining text, comma and delimited quoting, name=value
 * access, sorted search and duplicate policies, and out-of-range errors whose messages name the
 * index. The tests also cover pointer list changes checked against a std::vector model, change
 * events, encoding detection when loading, and Assign along with the class registry.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// Copies the entries into a QStringList for whole-list comparison.
QStringList Lines(const TStrings &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list[i];
    return out;
}

} // namespace

TEST(Lists, TextSplitsAtEveryBreakKind)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    // CR, LF and CRLF each end a line, so "\r\r\n" and "\n\r" each give an empty line between. A
    // trailing break adds no line, empty text gives no lines, and a lone CRLF gives one empty
    // line.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"last line", {"last line"}},
        {"", {}},
        {"\r\n", {""}},
    };
    TStringList list;
    for (const Case &c : cases) {
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines) << qPrintable(c.text);
    }
    list.SetText("a\nb");
    // Text joins the lines with CRLF and ends each line, including the last, with one.
    EXPECT_EQ(list.Text(), "a\r\nb\r\n");
}

TEST(Lists, CommaTextQuotesBothWays)
{
    struct Case {
        QStringList items;
        QString comma;
    };
    // Items containing blanks, commas, quotes or control characters are quoted, with inner quotes
    // doubled. A lone empty item is written as a pair of quotes so it differs from an empty list,
    // but an empty item among others is left bare.
    const Case cases[] = {
        {{"a", "b c", "d,e", "say \"hi\"", ""}, R"(a,"b c","d,e","say ""hi""",)"},
        {{""}, R"("")"},
        {{"a", "", "b"}, "a,,b"},
        {{"tab\there"}, "\"tab\there\""},
    };
    for (const Case &c : cases) {
        TStringList list;
        for (const QString &s : c.items)
            list.Add(s);
        EXPECT_EQ(list.CommaText(), c.comma);
        TStringList back;
        back.SetCommaText(c.comma);
        EXPECT_EQ(Lines(back), c.items) << qPrintable(c.comma);
    }
    // Reading: blanks outside quotes separate items; text after a closing
    // quote starts a new item; an unterminated quote runs to the end.
    const Case reads[] = {
        {{"a", "b", "c d"}, "  a b , \"c d\"  "},
        {{"x", "y"}, "\"x\"y"},
        {{"open, end"}, "\"open, end"},
        {{"a", ""}, "a,"},
    };
    // A trailing comma yields a final empty item.
    for (const Case &c : reads) {
        TStringList list;
        list.SetCommaText(c.comma);
        EXPECT_EQ(Lines(list), c.items) << qPrintable(c.comma);
    }
}

TEST(Lists, DelimitedTextUsesOwnDelimiterAndQuote)
{
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // The custom delimiter and quote character replace comma and double quote both when reading
    // and when writing, and a doubled quote inside quotes reads back as one.
    list.SetDelimitedText("a;'b;c';'it''s'");
    EXPECT_EQ(Lines(list), QStringList({"a", "b;c", "it's"}));
    EXPECT_EQ(list.DelimitedText(), "a;'b;c';'it''s'");
}

TEST(Lists, NamesAndValues)
{
    TStringList list;
    // Lines without "=" have an empty name and an empty value, and name lookups ignore case.
    list.SetText("Host=db\nport=3050\nnoseparator\n=empty name\n");
    EXPECT_EQ(list.Values("HOST"), "db");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.Names(1), "port");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.ValueFromIndex(0), "db");
    EXPECT_EQ(list.IndexOfName("Port"), 1);

    // An existing name keeps its position but takes the caller's spelling, and a new name is
    // appended. An empty value deletes the line, or does nothing when the name is absent, so the
    // count goes from 4 to 5 and back to 4.
    list.SetValues("Port", "3051");
    EXPECT_EQ(list[1], "Port=3051");
    list.SetValues("User", "sysdba");
    EXPECT_EQ(list[list.Count() - 1], "User=sysdba");
    list.SetValues("host", "");
    EXPECT_EQ(list.IndexOfName("Host"), -1);
    list.SetValues("never there", "");
    EXPECT_EQ(list.Count(), 4);

    // On a sorted list a new value goes to its sorted place.
    TStringList sorted;
    sorted.SetSorted(true);
    sorted.Add("b=2");
    sorted.SetValues("a", "1");
    EXPECT_EQ(Lines(sorted), QStringList({"a=1", "b=2"}));
}

TEST(Lists, SortedFindAndDuplicates)
{
    TStringList list;
    list.SetSorted(true);
    // Sorting ignores case, so "Apple" sorts before "banana".
    for (const char *s : {"pear", "Apple", "fig", "banana"})
        list.Add(s);
    EXPECT_EQ(Lines(list), QStringList({"Apple", "banana", "fig", "pear"}));

    struct Case {
        const char *s;
        bool found;
        int index;
    };
    // When nothing matches, Find returns false and sets index to the insert position, such as 2
    // for "cherry" between banana and fig. The empty string sorts first.
    const Case cases[] = {{"apple", true, 0}, {"FIG", true, 2}, {"cherry", false, 2}, {"zz", false, 4}, {"", false, 0}};
    for (const Case &c : cases) {
        int index = -1;
        EXPECT_EQ(list.Find(c.s, index), c.found) << c.s;
        EXPECT_EQ(index, c.index) << c.s;
    }
    EXPECT_EQ(list.IndexOf("BANANA"), 1);
    EXPECT_EQ(list.IndexOf("kiwi"), -1);

    EXPECT_EQ(list.Add("fig"), 2); // dupIgnore: the existing index, no new line
    EXPECT_EQ(list.Count(), 4);
    list.SetDuplicates(dupAccept);
    list.Add("fig");
    EXPECT_EQ(list.Count(), 5);
    list.SetDuplicates(dupError);
    // Case is ignored, so "Pear" counts as a duplicate of "pear".
    try {
        list.Add("Pear");
        FAIL();
    } catch (const EStringListError &e) {
        EXPECT_EQ(e.Message(), "A lista de textos não permite duplicatas");
    }
    // A sorted list refuses Insert and Move, and the failed calls leave the count unchanged.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.Move(0, 1), EStringListError);
    EXPECT_EQ(list.Count(), 5);

    list.SetSorted(false);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("apple"), -1);
    EXPECT_EQ(list.IndexOf("Apple"), 0);
}

TEST(Lists, IndexErrorsNameTheIndex)
{
    TStringList list;
    list.Add("a");
    struct Case {
        std::function<void()> call;
        QString message;
    };
    // Insert accepts an index equal to Count (1) but rejects 2; Move also checks its destination.
    const Case cases[] = {
        {[&] { list.Get(1); }, "Índice de lista fora dos limites (1)"},
        {[&] { list.Delete(-1); }, "Índice de lista fora dos limites (-1)"},
        {[&] { list.Insert(2, "x"); }, "Índice de lista fora dos limites (2)"},
        {[&] { list.GetObject(5); }, "Índice de lista fora dos limites (5)"},
        {[&] { list.Move(0, 3); }, "Índice de lista fora dos limites (3)"},
    };
    for (const Case &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << qPrintable(c.message);
        } catch (const EStringListError &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_EQ(list.Count(), 1);

    TList pointers;
    int x = 0;
    pointers.Add(&x);
    try {
        pointers.Items(1);
        FAIL();
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), "Índice de lista fora dos limites (1)");
    }
    // First on an empty list throws instead of returning null.
    EXPECT_THROW(TList().First(), EListError);
}

TEST(Lists, PointerListOperations)
{
    int v[4] = {3, 1, 2, 0};
    TList list;
    for (int &i : v)
        list.Add(&i);
    // Remove returns the index the item had, or -1; Extract of an absent item returns nullptr.
    EXPECT_EQ(list.Remove(&v[3]), 3);
    EXPECT_EQ(list.Remove(&v[3]), -1);
    EXPECT_EQ(list.Extract(&v[3]), nullptr);
    list.Insert(0, &v[3]);
    list.Move(0, 3);
    EXPECT_EQ(list.Last(), &v[3]);
    list.Exchange(0, 1);
    EXPECT_EQ(list.First(), &v[1]);
    // The comparator returns negative, zero or positive, so after sorting the values 0 to 3 sit at
    // the matching indexes.
    list.Sort([](void *a, void *b) { return *static_cast<int *>(a) - *static_cast<int *>(b); });
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(*static_cast<int *>(list[i]), i);
}

// Deletes from the front half move the items before them; the list must
// still be the plain ordered list after any mix of operations.
TEST(Lists, PointerListStaysInOrderThroughAnyMixOfChanges)
{
    // A fixed seed makes the random sequence repeat on every run; next(n) yields a value in [0,
    // n), or 0 when n is 0 or less.
    int pool[64] = {};
    TList list;
    std::vector<void *> model;
    quint32 seed = 12345;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return n > 0 ? int((seed >> 8) % quint32(n)) : 0;
    };
    for (int step = 0; step < 4000; ++step) {
        const int n = int(model.size());
        void *p = &pool[next(64)];
        // With 8 items or fewer only cases 0 to 2, adding or inserting, can occur, so Delete and
        // Move never meet an empty list.
        switch (next(n > 8 ? 8 : 3)) {
        case 0:
        case 1:
            list.Add(p);
            model.push_back(p);
            break;
        case 2: {
            // Halving the index about half the time favours positions near the front.
            const int i = next(n + 1) / (next(2) + 1); // often near the front
            list.Insert(i, p);
            model.insert(model.begin() + i, p);
            break;
        }
        case 3:
        case 4: {
            // Half of the deletions fall in the first quarter, which exercises deletes from the
            // front half.
            const int i = next(2) ? next(n / 4 + 1) : next(n);
            list.Delete(i);
            model.erase(model.begin() + i);
            break;
        }
        case 5: {
            const int i = list.Remove(p);
            const auto it = std::find(model.begin(), model.end(), p);
            EXPECT_EQ(i, it == model.end() ? -1 : int(it - model.begin()));
            if (it != model.end())
                model.erase(it);
            break;
        }
        case 6: {
            const int from = next(n), to = next(n);
            list.Move(from, to);
            void *item = model[size_t(from)];
            model.erase(model.begin() + from);
            model.insert(model.begin() + to, item);
            break;
        }
        // Case 7 halves the count, then sets the capacity to the old count, which is never below
        // the new one.
        default:
            list.SetCount(n / 2);
            model.resize(size_t(n / 2));
            list.SetCapacity(n);
            break;
        }
        ASSERT_EQ(list.Count(), int(model.size())) << "step " << step;
        ASSERT_GE(list.Capacity(), list.Count());
        for (int i = 0; i < list.Count(); ++i)
            ASSERT_EQ(list[i], model[size_t(i)]) << "step " << step << " item " << i;
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.Delete(0), EListError);
}

TEST(Lists, ChangeEventsAndUpdateBracket)
{
    TStringList list;
    int changing = 0, changed = 0;
    // OnChanging fires before a change and OnChange after it, both with the list as sender.
    list.OnChanging = [&](TObject *sender) {
        EXPECT_EQ(sender, &list);
        ++changing;
    };
    list.OnChange = [&](TObject *) { ++changed; };
    list.Add("a");
    EXPECT_EQ(changed, 1);
    // The clear and the three additions are bracketed by one update, so only a single pair of
    // events fires.
    list.SetText("x\ny\nz"); // one bracket: one pair of events
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
    // The comparator gets the list and two indexes; comparing b to a sorts in descending order,
    // and the sort fires one change.
    list.CustomSort([](TStringList *l, int a, int b) { return QString::compare(l->Get(b), l->Get(a)); });
    EXPECT_EQ(Lines(list), QStringList({"z", "y", "x"}));
    EXPECT_EQ(changed, 3);
}

TEST(Lists, StreamAndFileEncodings)
{
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    // Valid UTF-8 is taken as it is, a UTF-8 mark is stripped, and bytes that are not valid UTF-8
    // fall back to CP1252. An FF FE mark selects UTF-16LE.
    const Case cases[] = {
        {"S\xC3\xA3o Paulo\r\nok", {"São Paulo", "ok"}},          // UTF-8
        {"\xEF\xBB\xBF" "Cora\xC3\xA7\xC3\xA3o", {"Coração"}},    // UTF-8 with mark
        {"Cora\xE7\xE3o\r\n\x80", {"Coração", "€"}},              // CP1252
        {QByteArray("\xFF\xFE" "a\0\n\0b\0", 8), {"a", "b"}},       // UTF-16LE
    };
    for (const Case &c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.bytes);
        stream.SetPosition(0);
        TStringList list;
        list.LoadFromStream(&stream);
        EXPECT_EQ(Lines(list), c.lines);
    }
    TStringList list;
    list.SetText("Ação\nfim");
    TMemoryStream out;
    list.SaveToStream(&out);
    // The list is saved as UTF-8 without a mark, with CRLF after every line.
    EXPECT_EQ(out.Bytes(), QByteArray("A\xC3\xA7\xC3\xA3o\r\nfim\r\n"));

    try {
        list.LoadFromFile("/nonexistent/dir/lista.txt");
        FAIL();
    } catch (const EFOpenError &e) {
        // The message quotes the path and then goes on with further detail.
        EXPECT_TRUE(e.Message().startsWith("Não foi possível abrir o arquivo \"/nonexistent/dir/lista.txt\". "));
    }
}

TEST(Lists, AssignCopiesStringsAndObjects)
{
    TStringList a, b;
    TObject *tag = &a;
    a.AddObject("x", tag);
    a.Add("y");
    a.SetDelimiter(';');
    b.Add("old");
    // Assign replaces the old contents and copies the attached objects and the delimiter.
    b.Assign(&a);
    EXPECT_TRUE(b.Equals(a));
    EXPECT_EQ(b.Objects(0), tag);
    EXPECT_EQ(b.IndexOfObject(tag), 0);
    EXPECT_EQ(b.Delimiter(), ';');
    // Assigning from nullptr raises EConvertError.
    EXPECT_THROW(b.Assign(nullptr), EConvertError);
    EXPECT_EQ(b.ClassName(), "TStringList");
    EXPECT_TRUE(b.Is<TStrings>());
    // FindClass looks up a class by name and Create makes a new instance, which the test deletes.
    TObject *made = FindClass("TStringList")->Create();
    EXPECT_TRUE(made->Is<TStringList>());
    delete made;
}
