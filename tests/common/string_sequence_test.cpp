// DDS_StringSeq and DDS_WstringSeq: element ownership, copies, memory-managed buffers and the
// DDS_StringSeq utilities.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/dds_log.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "test_support.h"
#include "zizo/zizo_inline_memory.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;
using Texts = std::vector<std::optional<std::string>>;

// Copies the elements below the current length, not those up to the maximum, into values
// independent of the sequence. A NULL element becomes an empty optional, so comparisons can tell
// it apart from the empty string "".
Texts contents(DDS_StringSeq *seq)
{
    Texts result;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(seq); ++i) {
        const char *text = DDS_StringSeq_get(seq, i);
        result.push_back(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
    }
    return result;
}

// Keeps only the message text of each captured line, in log order. Comparing the whole vector
// checks the wording and also that no further line was logged.
std::vector<std::string> texts(const LogCapture &log)
{
    std::vector<std::string> result;
    for (const auto &l : log.lines()) {
        result.push_back(l.text);
    }
    return result;
}

// Base fixture with two sequences that start empty. Tests may leave texts in them, because
// TearDown finalizes both. A buffer lent by the test body has to be returned there, since it may
// be gone by the time TearDown runs.
class StringSequenceTest : public HeapCheckedTest {
protected:
    void TearDown() override
    {
        // Both sequences are released before the base class's TearDown, so their memory is already
        // returned when that runs. Derived fixtures keep the same order: they clean up their own
        // state first and call this last.
        DDS_StringSeq_finalize(&seq);
        DDS_StringSeq_finalize(&other);
        HeapCheckedTest::TearDown();
    }

    // Owned contents; NULL entries stay NULL.
    static void fill(DDS_StringSeq *s, const Texts &values)
    {
        // These pointers borrow the strings held by values and are valid for this call only. That
        // is enough, because the sequence stores its own duplicates.
        std::vector<const char *> pointers;
        for (const auto &v : values) {
            pointers.push_back(v ? v->c_str() : nullptr);
        }
        // The length goes to 0 first for two reasons. Growing copies the kept elements and fails
        // on a NULL left by an earlier fill, and a NULL array with count 0, which an empty vector
        // may supply, would leave the old contents in place. A failed ASSERT here returns from
        // fill only; the calling test carries on.
        ASSERT_TRUE(DDS_StringSeq_set_length(s, 0));
        ASSERT_TRUE(DDS_StringSeq_from_string_array(s, pointers.data(), (DDS_Long) pointers.size()));
    }

    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq other = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(StringSequenceTest, NewSlotsAreNullAndAResizeCopiesTheKeptTexts)
{
    // Growing from empty succeeds because there are no kept elements to copy; the three new slots
    // are NULL.
    ASSERT_TRUE(DDS_StringSeq_set_length(&seq, 3));
    EXPECT_EQ((Texts {std::nullopt, std::nullopt, std::nullopt}), contents(&seq));

    // Growing copies the kept elements, and a NULL text cannot be copied: the sequence stays.
    {
        LogCapture log;
        // A length of 5 exceeds the maximum of 3, so a larger buffer is needed, and copying fails
        // at slot 0, which is NULL. Two lines result: one from the inner step that copies, then
        // one from the outer step with the present 3 and the wanted 5.
        EXPECT_FALSE(DDS_StringSeq_set_length(&seq, 5));
        EXPECT_EQ((std::vector<std::string> {"DDS_StringSeq_set_maximum:ERROR: Failure: copy contiguous buffer\n",
                                             "DDS_StringSeq_ensure_length:ERROR: Insufficient space: 3, 5\n"}),
                  texts(log));
    }
    EXPECT_EQ(3, DDS_StringSeq_get_maximum(&seq));
    EXPECT_EQ(Texts(3, std::nullopt), contents(&seq));
    // Shortening to 2 takes the NULL slot 2 out of the range that the next growth copies. Slots 0
    // and 1 then receive texts that the sequence owns and frees.
    ASSERT_TRUE(DDS_StringSeq_set_length(&seq, 2));

    *DDS_StringSeq_get_reference(&seq, 0) = DDS_String_dup("zero");
    *DDS_StringSeq_get_reference(&seq, 1) = DDS_String_dup("one");
    // Kept for its address alone. After the growth this pointer must not be read, because the text
    // has been replaced by a duplicate.
    char *const zero = DDS_StringSeq_get(&seq, 0);
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&seq, 7));  // the NULL slot 2 lies past the length
    EXPECT_NE(zero, DDS_StringSeq_get(&seq, 0));
    EXPECT_EQ((Texts {"zero", "one"}), contents(&seq));
    // The maximum is already 7, so the length rises from 2 without copying, and slots 2 to 6 show
    // up as NULL.
    ASSERT_TRUE(DDS_StringSeq_set_length(&seq, 7));
    EXPECT_EQ((Texts {"zero", "one", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
              contents(&seq));

    // Lowering the maximum below the length also cuts the length, here from 7 to 2. The two kept
    // texts survive.
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&seq, 2));  // frees the dropped slots
    EXPECT_EQ((Texts {"zero", "one"}), contents(&seq));
}

TEST_F(StringSequenceTest, CopyIsDeep)
{
    fill(&other, {"one", "", "three"});
    // Copy returns the destination on success and NULL on failure, so the result is compared with
    // &seq.
    ASSERT_EQ(&seq, DDS_StringSeq_copy(&seq, &other));
    EXPECT_EQ(contents(&other), contents(&seq));
    // Equal contents at different addresses show that the text was duplicated; a shared pointer
    // would be freed twice when both sequences are finalized.
    EXPECT_NE(DDS_StringSeq_get(&seq, 0), DDS_StringSeq_get(&other, 0));
    EXPECT_TRUE(DDS_StringSeq_equals(&seq, &other));

    // Copying over existing texts replaces them.
    fill(&other, {"a"});
    ASSERT_EQ(&seq, DDS_StringSeq_copy(&seq, &other));
    EXPECT_EQ((Texts {"a"}), contents(&seq));
}

// Copying works element by element without rollback. "a" replaces "x", the NULL replaces "y" and
// ends the copy, and "z" is never reached, so the destination is left as a mixture.
TEST_F(StringSequenceTest, CopyStopsAtANullSourceElement)
{
    fill(&other, {"a", std::nullopt, "c"});
    fill(&seq, {"x", "y", "z"});
    LogCapture log;
    EXPECT_EQ(nullptr, DDS_StringSeq_copy(&seq, &other));
    // The destination already has room for three elements, so this call fails because of the NULL
    // and not for lack of capacity.
    EXPECT_FALSE(DDS_StringSeq_copy_no_alloc(&seq, &other));
    // The failure is silent; the return value is the caller's sole sign of it.
    EXPECT_EQ(0u, log.count());
    EXPECT_EQ((Texts {"a", std::nullopt, "z"}), contents(&seq));
}

TEST_F(StringSequenceTest, ToArrayStopsAtANullElement)
{
    fill(&seq, {"a", "b"});
    char *array[3] = {nullptr, nullptr, nullptr};
    // The array may be longer than the sequence. Two elements are written and array[2] keeps its
    // NULL. The written texts are duplicates that now belong to the caller.
    ASSERT_TRUE(DDS_StringSeq_to_array(&seq, array, 3));
    EXPECT_STREQ("a", array[0]);
    EXPECT_STREQ("b", array[1]);
    EXPECT_EQ(nullptr, array[2]);

    // The array still holds the duplicates "a" and "b" from the first call, so the failing copy
    // meets an occupied slot.
    fill(&seq, {std::nullopt});
    LogCapture log;
    EXPECT_FALSE(DDS_StringSeq_to_array(&seq, array, 3));
    EXPECT_EQ(std::vector<std::string> {"DDS_StringSeq_to_array:ERROR: Failed to set copying array sequence\n"},
              texts(log));
    EXPECT_EQ(nullptr, array[0]);  // freed by the failed copy
    // The failed copy covered a single element and did not touch array[1], so "b" from the first
    // call still has to be freed here.
    DDS_String_free(array[1]);
}

TEST_F(StringSequenceTest, Equals)
{
    struct Case {
        Texts left;
        Texts right;
        bool equal;
    };
    // NULL equals NULL but not "", in either direction. A common prefix is not enough: {"abc"} and
    // {"abc", "d"} differ in length.
    const Case cases[] = {
        {{std::nullopt}, {std::nullopt}, true},
        {{std::nullopt}, {""}, false},
        {{""}, {std::nullopt}, false},
        {{"abc"}, {"abc"}, true},
        {{"abc"}, {"abd"}, false},
        {{"abc"}, {"abc", "d"}, false},
        {{}, {}, true},
    };
    for (const Case &c : cases) {
        fill(&seq, c.left);
        fill(&other, c.right);
        EXPECT_EQ(c.equal, DDS_StringSeq_equals(&seq, &other) == DDS_BOOLEAN_TRUE);
    }
    // NULL sequence pointers are accepted: one NULL against a real sequence is unequal, two NULLs
    // are equal.
    EXPECT_FALSE(DDS_StringSeq_equals(nullptr, &seq));
    EXPECT_TRUE(DDS_StringSeq_equals(nullptr, nullptr));
}

TEST_F(StringSequenceTest, AddElementGrowsAFullSequenceByOne)
{
    fill(&seq, {"a", "b", "c"});
    ASSERT_EQ(3, DDS_StringSeq_get_maximum(&seq));
    // A full sequence grows by exactly one slot, from 3 to 4, so repeated additions to a full
    // sequence reallocate each time.
    ASSERT_TRUE(DDS_StringSeq_addElement(&seq, "d"));
    EXPECT_EQ(4, DDS_StringSeq_get_maximum(&seq));
    EXPECT_EQ((Texts {"a", "b", "c", "d"}), contents(&seq));

    // Within the maximum the slot is reused; its previous text is not leaked.
    ASSERT_TRUE(DDS_StringSeq_set_length(&seq, 1));
    // Slot 1 still holds "b" from before the length was cut. The addition raises the length from 1
    // to 2 and puts "new" in its place, leaving the maximum at 4.
    ASSERT_TRUE(DDS_StringSeq_addElement(&seq, "new"));
    EXPECT_EQ(4, DDS_StringSeq_get_maximum(&seq));
    EXPECT_EQ((Texts {"a", "new"}), contents(&seq));

    LogCapture log;
    // The length is raised before the text is duplicated and is not put back on failure. It ends
    // at 3, and the slot that held "c" is now NULL.
    EXPECT_FALSE(DDS_StringSeq_addElement(&seq, nullptr));
    EXPECT_EQ((Texts {"a", "new", std::nullopt}), contents(&seq));
    EXPECT_EQ(1u, log.count());
}

TEST_F(StringSequenceTest, AddElementReportsAFailedDuplicate)
{
    fill(&seq, {"a"});
    // Room for the second slot is made beforehand, so the addition has just one thing to allocate:
    // the duplicate of the text.
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&seq, 2));
    LogCapture log;
    // The first argument is how many allocations succeed before failures begin, the second how
    // many then fail. Here the very next one fails; 0, 0 switches injection off.
    VOXOsapiHeap_injectFailures(0, 1);
    EXPECT_FALSE(DDS_StringSeq_addElement(&seq, "abcd"));
    VOXOsapiHeap_injectFailures(0, 0);
    EXPECT_EQ(std::vector<std::string> {"DDS_StringSeq_addElement:ERROR: Out of resources failure: duplicating "
                                        "string of length 4\n"},
              texts(log));
    // As with a NULL argument, the new slot stays in the sequence as NULL, so a caller that
    // continues after a failure must expect it. The 4 in the message counts "abcd" without its
    // terminator.
    EXPECT_EQ((Texts {"a", std::nullopt}), contents(&seq));
}

TEST_F(StringSequenceTest, ToDelimitedStringNeedsOneByteBeyondTheText)
{
    fill(&seq, {"a", "b"});
    char buffer[8];
    // Filling the buffer with a visible character shows that the empty result after a failure was
    // written by the call.
    std::memset(buffer, 'x', sizeof(buffer));
    LogCapture log;
    // "a,b" takes three characters and a terminator, 4 bytes in all, yet 4 is refused and 5
    // accepted. On refusal the buffer receives an empty string, not a truncated one.
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_StringSeq_to_delimited_string(&seq, buffer, 4, ','));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(std::vector<std::string> {"DDS_StringSeq_to_delimited_string:ERROR: Insufficient space: 4, 4\n"},
              texts(log));

    EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_to_delimited_string(&seq, buffer, 5, ','));
    EXPECT_STREQ("a,b", buffer);

    fill(&seq, {});
    EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_to_delimited_string(&seq, buffer, sizeof(buffer), ','));
    EXPECT_STREQ("", buffer);

    fill(&seq, {"a", std::nullopt});
    // The capture still holds the message from the 4-byte attempt, which would break the exact
    // comparison below.
    log.clear();
    // The NULL comes after "a", but no partial "a" is left behind: the buffer reads as empty.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_StringSeq_to_delimited_string(&seq, buffer, sizeof(buffer), ','));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(std::vector<std::string> {"DDS_StringSeq_to_delimited_string:ERROR: Bad parameter: NULL string\n"},
              texts(log));
}

TEST_F(StringSequenceTest, ToDelimitedStringWithAllocation)
{
    char *text = nullptr;
    size_t size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringSeq_to_delimited_string_w_alloc(&seq, &text, &size, ','));
    // Both sizes checked here fit the sum of each text's length plus one, plus two more. No
    // elements give 2; "ab" and "c" give 3 + 2 + 2 = 7. The buffer belongs to the caller and goes
    // back through the array free call.
    EXPECT_EQ(2u, size);
    EXPECT_STREQ("", text);
    VOXOsapiHeap_freeArray(text);

    fill(&seq, {"ab", "c"});
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringSeq_to_delimited_string_w_alloc(&seq, &text, &size, ';'));
    EXPECT_EQ(7u, size);
    EXPECT_STREQ("ab;c", text);
    VOXOsapiHeap_freeArray(text);

    // Delimiter 0: the texts packed, each terminated, followed by one more zero byte.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringSeq_to_delimited_string_w_alloc(&seq, &text, &size, '\0'));
    // A string comparison would stop at the first zero, so the six bytes are compared as memory:
    // a, b, 0, c, 0, 0.
    EXPECT_EQ(0, std::memcmp("ab\0c\0\0", text, 6));
    VOXOsapiHeap_freeArray(text);

    fill(&seq, {std::nullopt});
    LogCapture log;
    // Starts from a non-NULL address, which is never read, so that the NULL seen afterwards proves
    // the failing call reset the output pointer.
    text = reinterpret_cast<char *>(&size);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_StringSeq_to_delimited_string_w_alloc(&seq, &text, &size, ','));
    EXPECT_EQ(nullptr, text);
    EXPECT_TRUE(log.contains("DDS_StringSeq_to_delimited_string_w_alloc:ERROR: Failed to set string value\n"));
}

TEST_F(StringSequenceTest, FromDelimitedString)
{
    struct Case {
        const char *text;
        Texts expected;
    };
    // A trailing delimiter yields a final empty element, while an empty or NULL text yields no
    // elements at all. The same sequence is used for all cases, so results shorter than the one
    // before also check that the length drops.
    const Case cases[] = {
        {"a,b", {"a", "b"}},
        {"a,b,", {"a", "b", ""}},
        {"", {}},
        {nullptr, {}},
        {"single", {"single"}},
        {"udpv4://127.0.0.1,shmem://", {"udpv4://127.0.0.1", "shmem://"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_from_delimited_string(&seq, c.text, ','));
        EXPECT_EQ(c.expected, contents(&seq)) << (c.text ? c.text : "NULL");
    }
    // Slots are reused: the maximum does not shrink.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_from_delimited_string(&seq, "a,b,c,d", ','));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_from_delimited_string(&seq, "x", ','));
    // Parsing "x" after "a,b,c,d" lowers the length to 1 but keeps the four slots.
    EXPECT_EQ(4, DDS_StringSeq_get_maximum(&seq));
    EXPECT_EQ((Texts {"x"}), contents(&seq));
}

/* A token that cannot be stored fails with one line under the tokenizing step's name; the
 * slots filled before it stay. */
TEST_F(StringSequenceTest, FromDelimitedStringReportsATokenThatCannotBeStored)
{
    // With the slots already present, the allocations left are those of the token texts, which
    // makes the injected count match the token number.
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&seq, 2));
    LogCapture log;
    VOXOsapiHeap_injectFailures(1, 1);  // the first token is stored, the second is not
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_StringSeq_from_delimited_string(&seq, "a,b", ','));
    VOXOsapiHeap_injectFailures(0, 0);
    const std::vector<std::string> lines = texts(log);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix: the message has to begin with this name.
    EXPECT_EQ(lines[0].rfind("DDS_StringSeq_tokenize_source_string:ERROR: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("string sequence element"), std::string::npos) << lines[0];
    // The length is set to the token count before the texts are stored, so the failed second token
    // appears as a NULL element.
    EXPECT_EQ((Texts {"a", std::nullopt}), contents(&seq));
}

TEST_F(StringSequenceTest, FromDelimitedStringIntoALoanWritesTheLendersTexts)
{
    // Seven dots and a terminator fill each array. Reading back exactly "ab" shows that the parser
    // wrote its own terminator over the dots.
    char first[8] = ".......";
    char second[8] = "......."; 
    char *slots[2] = {first, second};
    // Lends the two slots with length 0 and maximum 2. Tokens are then written into the arrays the
    // slots point to, instead of new texts being put in the slots.
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&seq, slots, 0, 2));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringSeq_from_delimited_string(&seq, "ab,cde", ','));
    EXPECT_STREQ("ab", first);
    EXPECT_STREQ("cde", second);

    LogCapture log;
    // Three tokens need length 3, but a loaned buffer cannot grow past its maximum of 2, so the
    // call fails when setting the length.
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_StringSeq_from_delimited_string(&seq, "a,b,c", ','));
    EXPECT_TRUE(log.contains("DDS_StringSeq_from_delimited_string:ERROR: Failed to set: a,b,c sequence length to 3"));
    // The slots and arrays live on this function's stack, so the loan has to end here, before
    // TearDown finalizes the sequence.
    ASSERT_TRUE(DDS_StringSeq_unloan(&seq));
}

TEST_F(StringSequenceTest, FromStringArray)
{
    fill(&seq, {"keep"});
    // A NULL array with count 0 succeeds without doing anything; it does not empty the sequence.
    EXPECT_TRUE(DDS_StringSeq_from_string_array(&seq, nullptr, 0));
    EXPECT_EQ((Texts {"keep"}), contents(&seq));

    const char *const values[] = {"a", nullptr, "c"};
    // Unlike a sequence copy, this carries a NULL entry over and continues with the next one.
    ASSERT_TRUE(DDS_StringSeq_from_string_array(&seq, values, 3));
    EXPECT_EQ((Texts {"a", std::nullopt, "c"}), contents(&seq));
    EXPECT_NE(values[0], DDS_StringSeq_get(&seq, 0));

    LogCapture log;
    EXPECT_FALSE(DDS_StringSeq_from_string_array(&seq, values, -1));
    EXPECT_TRUE(log.contains("DDS_StringSeq_from_string_array:ERROR: Failure: resize string sequence\n"));
}

TEST_F(StringSequenceTest, ContainsNullOrEmptyStrings)
{
    struct Case {
        Texts values;
        bool hasNull;
        bool hasEmpty;
    };
    const Case cases[] = {
        {{}, false, false},
        {{std::nullopt}, true, false},
        {{""}, false, true},
        {{"a", std::nullopt, ""}, true, true},
        {{"a", "b"}, false, false},
    };
    for (const Case &c : cases) {
        fill(&seq, c.values);
        EXPECT_EQ(c.hasNull, DDS_StringSeq_contains_null_strings(&seq) == DDS_BOOLEAN_TRUE);
        EXPECT_EQ(c.hasEmpty, DDS_StringSeq_contains_empty_strings(&seq) == DDS_BOOLEAN_TRUE);
    }
    // Elements beyond the length do not count.
    fill(&seq, {"a", ""});
    // The "" is still stored in slot 1, but the scan ends at the length.
    ASSERT_TRUE(DDS_StringSeq_set_length(&seq, 1));
    EXPECT_FALSE(DDS_StringSeq_contains_empty_strings(&seq));
}

TEST_F(StringSequenceTest, UtilityMessagesFollowTheInfrastructureSubmoduleBit)
{
    fill(&seq, {std::nullopt});
    char buffer[4];
    // The mask is global state shared with other tests, so its value is saved and put back right
    // after the call.
    const uint32_t mask = DDSLog_g_submoduleMask;
    // Every bit is set except 0x4, so the silence below is due to that bit alone. The return code
    // is the same as with logging on.
    DDSLog_g_submoduleMask = ~0x4u;
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_StringSeq_to_delimited_string(&seq, buffer, sizeof(buffer), ','));
    DDSLog_g_submoduleMask = mask;
    EXPECT_EQ(0u, log.count());
}

// Adds an unset environment variable and an empty temporary directory, so each lookup test decides
// which source exists. Both are removed before the base TearDown.
class EnvironmentTest : public StringSequenceTest {
protected:
    void SetUp() override
    {
        StringSequenceTest::SetUp();
        // The process id keeps test processes running side by side from sharing a variable.
        variable = "REDEVADI_TEST_PEERS_" + std::to_string(::getpid());
        ::unsetenv(variable.c_str());
        char pattern[] = "/tmp/redevadi_seq_XXXXXX";
        // mkdtemp replaces the trailing X characters in place, which is why the pattern is a
        // writable array and is read back afterwards.
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        directory = pattern;
    }
    void TearDown() override
    {
        ::unsetenv(variable.c_str());
        std::filesystem::remove_all(directory);
        StringSequenceTest::TearDown();
    }
    std::string variable;
    std::filesystem::path directory;
};

TEST_F(EnvironmentTest, TheVariableComesFirst)
{
    ::setenv(variable.c_str(), "udpv4://127.0.0.1,shmem://", 1);
    // The text is split at the first of the two delimiters, the comma. The file name may be NULL
    // when the variable is set.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_StringSeq_from_environment_variable_or_file(&seq, variable.c_str(), nullptr, ',', ';'));
    EXPECT_EQ((Texts {"udpv4://127.0.0.1", "shmem://"}), contents(&seq));
}

TEST_F(EnvironmentTest, ElseTheFile)
{
    const std::filesystem::path file = directory / "peers";
    {
        // The inner scope closes the stream, so the text is on disk before the lookup reads it.
        std::ofstream out(file);
        out << "udpv4://127.0.0.1,shmem://\n";
    }
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_StringSeq_from_environment_variable_or_file(&seq, variable.c_str(), file.c_str(), ',', ';'));
    // The newline that ends the file's line does not become part of the last element.
    EXPECT_EQ((Texts {"udpv4://127.0.0.1", "shmem://"}), contents(&seq));
}

// A missing source is an ordinary outcome with its own return code: nothing is logged and the
// sequence keeps its contents. This holds both without a file name and with a name that does not
// exist.
TEST_F(EnvironmentTest, NeitherGivesNoData)
{
    fill(&seq, {"unchanged"});
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_NO_DATA,
              DDS_StringSeq_from_environment_variable_or_file(&seq, variable.c_str(), nullptr, ',', ';'));
    const std::filesystem::path missing = directory / "missing";
    EXPECT_EQ(DDS_RETCODE_NO_DATA,
              DDS_StringSeq_from_environment_variable_or_file(&seq, variable.c_str(), missing.c_str(), ',', ';'));
    EXPECT_EQ((Texts {"unchanged"}), contents(&seq));
    EXPECT_EQ(0u, log.count());
}

class StringMemoryManagerTest : public StringSequenceTest {
protected:
    void SetUp() override
    {
        StringSequenceTest::SetUp();
        manager = ZIZOInlineMemory_new(nullptr);
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override
    {
        // The manager goes before the base TearDown finalizes the sequences, so a test must first
        // unloan any sequence whose buffer came from it.
        ZIZOInlineMemory_delete(manager);
        StringSequenceTest::TearDown();
    }
    ZIZOInlineMemory *manager = nullptr;
};

TEST_F(StringMemoryManagerTest, TextsAreCopiedIntoTheManagerAndReleasedWithTheBuffer)
{
    ASSERT_TRUE(DDS_StringSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        EXPECT_EQ(nullptr, DDS_StringSeq_get_contiguous_buffer(&seq)[i]);
    }
    fill(&other, {"a", std::nullopt, "long text"});
    // The memory-managed copy carries a NULL element over and goes on, where the plain copy would
    // stop and fail.
    ASSERT_EQ(&seq, DDS_StringSeq_copy_w_memory_manager(&seq, &manager, &other));
    EXPECT_EQ((Texts {"a", std::nullopt, "long text"}), contents(&seq));
    EXPECT_EQ(3u, ZIZOInlineMemory_getBufferCount(manager));  // the buffer and two texts

    // Copying a NULL over a text releases it.
    fill(&other, {std::nullopt, "b"});
    // Slot 0 goes from "a" to NULL, slot 1 from NULL to "b", and the length drops from 3 to 2.
    ASSERT_EQ(&seq, DDS_StringSeq_copy_w_memory_manager(&seq, &manager, &other));
    EXPECT_EQ((Texts {std::nullopt, "b"}), contents(&seq));

    ASSERT_TRUE(DDS_StringSeq_unloan_and_finalize_w_memory_manager(&seq));
    // A count of zero means that the slot buffer and every text drawn from the manager were given
    // back, whatever the length was at the time.
    EXPECT_EQ(0u, ZIZOInlineMemory_getBufferCount(manager));
    // The sequence owns its storage again, so the fixture can finalize it in the usual way.
    EXPECT_TRUE(DDS_StringSeq_has_ownership(&seq));
}

class WstringSequenceTest : public HeapCheckedTest {
protected:
    void TearDown() override
    {
        DDS_WstringSeq_finalize(&seq);
        DDS_WstringSeq_finalize(&other);
        HeapCheckedTest::TearDown();
    }
    DDS_WstringSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_WstringSeq other = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(WstringSequenceTest, OwnsItsTextsLikeTheStringSequence)
{
    ASSERT_TRUE(DDS_WstringSeq_set_length(&other, 2));
    EXPECT_FALSE(DDS_WstringSeq_set_length(&other, 3));  // growth cannot copy the NULL elements
    // With length 0 there are no kept elements to copy, so the growth from 2 to 3 slots that just
    // failed now succeeds.
    ASSERT_TRUE(DDS_WstringSeq_set_length(&other, 0));
    ASSERT_TRUE(DDS_WstringSeq_set_length(&other, 3));
    *DDS_WstringSeq_get_reference(&other, 0) = DDS_Wstring_dup_and_widen("first");
    *DDS_WstringSeq_get_reference(&other, 2) = DDS_Wstring_dup_and_widen("third");

    LogCapture log;
    // The destination has received "first" by the time the copy stops, and the full copy below
    // runs over that partial result.
    EXPECT_EQ(nullptr, DDS_WstringSeq_copy(&seq, &other));  // stops at the NULL element
    EXPECT_EQ(0u, log.count());
    EXPECT_EQ(nullptr, DDS_WstringSeq_get(&seq, 1));

    *DDS_WstringSeq_get_reference(&other, 1) = DDS_Wstring_dup_and_widen("second");
    ASSERT_EQ(&seq, DDS_WstringSeq_copy(&seq, &other));
    for (DDS_Long i = 0; i < 3; ++i) {
        EXPECT_NE(DDS_WstringSeq_get(&seq, i), DDS_WstringSeq_get(&other, i));
        EXPECT_EQ(0, DDS_Wstring_cmp(DDS_WstringSeq_get(&seq, i), DDS_WstringSeq_get(&other, i)));
    }
    ASSERT_TRUE(DDS_WstringSeq_set_maximum(&seq, 1));
    // Shrinking to one slot keeps "first", whose length is counted in characters, 5, without the
    // terminator.
    EXPECT_EQ(5u, DDS_Wstring_length(DDS_WstringSeq_get(&seq, 0)));
}

TEST_F(WstringSequenceTest, MemoryManagedCopies)
{
    ZIZOInlineMemory *manager = ZIZOInlineMemory_new(nullptr);
    ASSERT_NE(nullptr, manager);
    ASSERT_TRUE(DDS_WstringSeq_set_length(&other, 2));
    *DDS_WstringSeq_get_reference(&other, 1) = DDS_Wstring_dup_and_widen("wide");
    // The destination has no buffer yet, so this call takes the slots as well as the text from the
    // manager. The NULL in slot 0 is carried over.
    ASSERT_EQ(&seq, DDS_WstringSeq_copy_w_memory_manager(&seq, &manager, &other));
    EXPECT_EQ(nullptr, DDS_WstringSeq_get(&seq, 0));
    EXPECT_EQ(0, DDS_Wstring_cmp(DDS_WstringSeq_get(&other, 1), DDS_WstringSeq_get(&seq, 1)));
    // Has to come before the manager is deleted, because the sequence's slots and text live in the
    // manager's memory.
    ASSERT_TRUE(DDS_WstringSeq_unloan_and_finalize_w_memory_manager(&seq));
    EXPECT_EQ(0u, ZIZOInlineMemory_getBufferCount(manager));
    ZIZOInlineMemory_delete(manager);
}

}  // namespace
