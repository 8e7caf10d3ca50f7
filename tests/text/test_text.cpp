// Joining texts: the length limit, the temporaries a chain of joins holds, and
// the room in the text store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runend/RunEnd.h"
#include "support/RaisedCode.h"
#include "text/Text.h"

namespace velmor {
namespace {

// Far above what any case using it needs: the largest has 32000 bytes stored and asks for 32768
// more. A raise in those cases therefore comes from the length or the temporaries, not from lack
// of room.
constexpr std::size_t kRoomy = 200000;

TEST(JoinText, LeftThenRight) {
    TextStore store(kRoomy);
    TextValue joined = joinText(store, TextValue::fixed("<TITLE>"), TextValue::fixed("Home"));
    EXPECT_EQ(joined.bytes(), "<TITLE>Home");
    EXPECT_TRUE(joined.isTemporary());
    EXPECT_EQ(store.temporariesInUse(), 1);
    joined.clear();
    EXPECT_EQ(store.temporariesInUse(), 0);
    EXPECT_EQ(store.bytesInUse(), 0u);
}

TEST(JoinText, EveryByteValueIsKept) {
    TextStore store(kRoomy);
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. Byte 0 comes first, so a join that stopped at a zero byte would give an empty text
    // here.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    TextValue joined = joinText(store, TextValue::fixed(all), TextValue::fixed(all));
    EXPECT_EQ(joined.bytes(), all + all);
}

TEST(JoinText, EmptyPartsNeedNoTemporary) {
    TextStore store(kRoomy);
    TextValue both = joinText(store, TextValue(), TextValue());
    EXPECT_TRUE(both.empty());
    EXPECT_FALSE(both.isTemporary());
    EXPECT_EQ(store.temporariesInUse(), 0);
    // With one empty part only the bytes are checked; whether such a result takes a temporary is
    // left open.
    TextValue left = joinText(store, TextValue::fixed("a"), TextValue());
    EXPECT_EQ(left.bytes(), "a");
}

TEST(JoinText, ExactlyTheLongestText) {
    TextStore store(kRoomy);
    const std::string left(32000, 'l');
    // 32000 + 767 = 32767, the longest text a join may give.
    const std::string right(767, 'r');
    TextValue joined = joinText(store, TextValue::fixed(left), TextValue::fixed(right));
    EXPECT_EQ(joined.length(), 32767u);
    EXPECT_EQ(joined.bytes(), left + right);
}

TEST(JoinText, OneByteTooLongIsAnIllegalCall) {
    TextStore store(kRoomy);
    // One part is held in the store so that the checks after the raise can show its bytes and
    // length untouched. With 768 on the right the result would be 32768, one past the limit.
    TextValue answer = store.store(std::string(32000, 'l'));
    const std::string right(768, 'r');
    EXPECT_TRUE(raises(error::illegalFunctionCall,
                       [&] { joinText(store, answer.reference(), TextValue::fixed(right)); }));
    EXPECT_EQ(store.temporariesInUse(), 0) << "no text is made";
    EXPECT_EQ(store.bytesInUse(), 32000u);
    EXPECT_EQ(answer.length(), 32000u) << "the part is unchanged";
}

// Twenty temporaries held, then one join more.
TEST(JoinText, TwentyTemporariesAreTheMost) {
    TextStore store(kRoomy);
    std::vector<TextValue> held;
    // The vector keeps each temporary alive. It also moves them as it grows, so the count of 20
    // shows that a moved value is counted once.
    for (int i = 0; i < 20; ++i) held.push_back(store.makeTemporary("t"));
    EXPECT_EQ(store.temporariesInUse(), 20);
    EXPECT_TRUE(raises(error::stringFormulaTooComplex,
                       [&] { joinText(store, TextValue::fixed("a"), TextValue::fixed("b")); }));
    EXPECT_EQ(store.temporariesInUse(), 20);

    TextValue empty = joinText(store, TextValue(), TextValue());
    EXPECT_TRUE(empty.empty()) << "an empty result needs no temporary";

    // Destroying one value frees its temporary without a call to release: 19 are left, and the
    // next join takes the twentieth.
    held.pop_back();
    TextValue joined = joinText(store, TextValue::fixed("a"), TextValue::fixed("b"));
    EXPECT_EQ(joined.bytes(), "ab");
}

TEST(JoinText, TemporaryPartsAreGivenBack) {
    TextStore store(kRoomy);
    TextValue left = joinText(store, TextValue::fixed("a"), TextValue::fixed("b"));
    TextValue right = joinText(store, TextValue::fixed("c"), TextValue::fixed("d"));
    EXPECT_EQ(store.temporariesInUse(), 2);
    TextValue joined = joinText(store, std::move(left), std::move(right));
    EXPECT_EQ(joined.bytes(), "abcd");
    EXPECT_EQ(store.temporariesInUse(), 1);
    EXPECT_EQ(store.bytesInUse(), 4u);
}

// The ten pieces of the keywords line, joined left to right.
TextValue keywordsLine(TextStore& store, const TextValue (&keyword)[4]) {
    TextValue line =
        joinText(store, TextValue::fixed("<META NAME ='KEYWORDS'"), TextValue::fixed("CONTENT ='"));
    // Moving the line in lets each join release the old line once the new one is made, so the
    // chain holds two temporaries at its peak and one between joins. Keywords go in by reference,
    // which leaves the caller's values whole for another call.
    line = joinText(store, std::move(line), keyword[0].reference());
    line = joinText(store, std::move(line), TextValue::fixed(","));
    line = joinText(store, std::move(line), keyword[1].reference());
    line = joinText(store, std::move(line), TextValue::fixed(","));
    line = joinText(store, std::move(line), keyword[2].reference());
    line = joinText(store, std::move(line), TextValue::fixed(","));
    line = joinText(store, std::move(line), keyword[3].reference());
    line = joinText(store, std::move(line), TextValue::fixed("' >"));
    return line;
}

TEST(JoinText, KeywordsLineNeedsNoMoreThanTwoTemporaries) {
    TextStore store(kRoomy);
    const TextValue keyword[4] = {store.store("home"), store.store("page"), store.store("news"),
                                  store.store("games")};
    // With 18 held, a join that needed a third temporary would raise.
    std::vector<TextValue> held;
    for (int i = 0; i < 18; ++i) held.push_back(store.makeTemporary("t"));

    TextValue line = keywordsLine(store, keyword);
    EXPECT_EQ(line.bytes(), "<META NAME ='KEYWORDS'CONTENT ='home,page,news,games' >");
    EXPECT_EQ(store.temporariesInUse(), 19) << "only the line itself is left";
    line.clear();

    // One more held, and the second join (a temporary and the new value) is
    // one too many: the count above is tight.
    held.push_back(store.makeTemporary("t"));
    EXPECT_TRUE(raises(error::stringFormulaTooComplex, [&] { keywordsLine(store, keyword); }));
    EXPECT_EQ(store.temporariesInUse(), 19) << "the chain's temporary is given back by the raise";
}

TEST(JoinText, OutOfStringSpace) {
    TextStore store(10);
    TextValue answer = store.store("abcd");
    EXPECT_TRUE(raises(error::outOfStringSpace, [&] {
        joinText(store, answer.reference(), TextValue::fixed("efg"));
    })) << "4 held and 7 more do not fit in 10";
    EXPECT_EQ(answer.bytes(), "abcd");
    EXPECT_EQ(store.bytesInUse(), 4u);
    EXPECT_EQ(store.temporariesInUse(), 0);

    // The result needs its full 6 bytes beside the 4 still held by the answer: 4 + 6 = 10, which
    // just fits. The room test must therefore allow equality.
    TextValue joined = joinText(store, answer.reference(), TextValue::fixed("ef"));
    EXPECT_EQ(joined.bytes(), "abcdef");
    EXPECT_EQ(store.bytesInUse(), 10u) << "a full store";
}

// A join onto a temporary left part may put the right part in the left part's
// own block; it must still act as a new text made of both: the same room
// needed, the left part's reference unchanged, the same bytes counted.
TEST(JoinText, AJoinOntoATemporaryActsAsANewText) {
    TextStore store(10);
    TextValue left = joinText(store, TextValue::fixed("ab"), TextValue::fixed("cd"));
    EXPECT_TRUE(raises(error::outOfStringSpace, [&] {
        joinText(store, std::move(left), TextValue::fixed("efg"));
    })) << "4 held and 7 more do not fit in 10";
    EXPECT_EQ(store.bytesInUse(), 0u) << "the left part is given back by the raise";

    left = joinText(store, TextValue::fixed("ab"), TextValue::fixed("cd"));
    const TextValue before = left.reference();
    TextValue joined = joinText(store, std::move(left), TextValue::fixed("e"));
    EXPECT_EQ(joined.bytes(), "abcde");
    EXPECT_EQ(before.bytes(), "abcd");
    EXPECT_EQ(store.bytesInUse(), 5u);
    EXPECT_EQ(store.temporariesInUse(), 1);
}

TEST(JoinText, RoomGivenBackIsUsedAgain) {
    TextStore store(10);
    for (int i = 0; i < 100; ++i) {
        TextValue joined = joinText(store, TextValue::fixed("01234"), TextValue::fixed("56789"));
        EXPECT_EQ(joined.length(), 10u);
    }
    EXPECT_EQ(store.bytesInUse(), 0u);
}

// A temporary given back lends its block to the next temporary, as one page
// line's joins follow another's: the next still reads only its own bytes, fills
// the block's room in place and, past it, takes a block of its own.
TEST(JoinText, ATemporaryGivenBackLendsItsBlockToTheNext) {
    TextStore store(kRoomy);
    const char* lent = nullptr;
    {
        // 64 bytes, in a block of 128.
        TextValue first = joinText(store, TextValue::fixed(std::string(30, 'a')),
                                   TextValue::fixed(std::string(34, 'b')));
        lent = first.bytes().data();
    }
    TextValue next = joinText(store, TextValue::fixed("x"), TextValue::fixed("y"));
    EXPECT_EQ(next.bytes().data(), lent) << "the block given back";
    EXPECT_EQ(next.bytes(), "xy");
    std::string expected = "xy";
    for (int i = 0; i < 127; ++i) {
        const std::string part(1, static_cast<char>('c' + i % 20));
        next = joinText(store, std::move(next), TextValue::fixed(part));
        expected += part;
        ASSERT_EQ(next.bytes(), expected) << "after " << i + 1 << " more";
        EXPECT_EQ(next.bytes().data() == lent, expected.size() <= 128)
            << "in place while the lent block has room, " << expected.size() << " bytes";
    }
    EXPECT_EQ(store.bytesInUse(), expected.size());
    EXPECT_EQ(store.temporariesInUse(), 1);

    // A text longer than the block kept gets one of its own.
    next.clear();
    TextValue longer =
        joinText(store, TextValue::fixed(std::string(300, 'z')), TextValue::fixed("!"));
    EXPECT_EQ(longer.bytes(), std::string(300, 'z') + "!");
    EXPECT_EQ(store.bytesInUse(), 301u);
}

TEST(JoinText, TwentyTemporariesBeforeTheRoom) {
    // Both limits reached: the temporaries are judged first.
    TextStore store(20);
    std::vector<TextValue> held;
    // Twenty one-byte temporaries also fill the 20 bytes, so the join lacks both a temporary and
    // room for 2 more. The error raised tells which is tested first.
    for (int i = 0; i < 20; ++i) held.push_back(store.makeTemporary("t"));
    EXPECT_TRUE(raises(error::stringFormulaTooComplex,
                       [&] { joinText(store, TextValue::fixed("a"), TextValue::fixed("b")); }));
}

TEST(TextStore, StoredAnswerIsNotATemporary) {
    TextStore store(kRoomy);
    TextValue answer = store.store("Home");
    EXPECT_FALSE(answer.isTemporary());
    EXPECT_EQ(store.temporariesInUse(), 0);
    EXPECT_EQ(store.bytesInUse(), 4u);
    TextValue quoted = answer.reference();
    EXPECT_EQ(quoted.bytes(), "Home");
    quoted.clear();
    EXPECT_EQ(answer.bytes(), "Home") << "clearing a reference leaves the answer";
    EXPECT_EQ(store.bytesInUse(), 4u);
}

TEST(TextStore, StoreWithoutRoomRaises) {
    TextStore store(3);
    EXPECT_TRUE(raises(error::outOfStringSpace, [&] { store.store("abcd"); }));
    // An empty text needs no room, and the store still works after the raise.
    EXPECT_TRUE(store.store("").empty());
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

TEST(TextValue, ReferenceOutlivesAMoveOfItsOwner) {
    // Short and long answers alike: a page line quotes an answer by reference,
    // and the answer may move (into its field, or with its container).
    for (const std::string& bytes : {std::string("home"), std::string(300, 'x')}) {
        SCOPED_TRACE(bytes.size());
        TextStore store(1000);
        std::vector<TextValue> owners;
        owners.push_back(store.store(bytes));
        // Must be taken before the pushes: nothing is reserved, so the vector has to grow and
        // relocate the owner while the reference is out.
        const TextValue quoted = owners.front().reference();
        for (int i = 0; i < 16; ++i)
            owners.push_back(store.store("y"));  // the vector moves its values
        // A second kind of move, out of the container altogether; the reference must follow the
        // bytes, not the object that first owned them.
        TextValue moved = std::move(owners.front());
        EXPECT_EQ(quoted.bytes(), bytes);
        EXPECT_EQ(moved.bytes(), bytes);
    }
}

}  // namespace
}  // namespace velmor
