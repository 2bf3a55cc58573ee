/*
 * Runs read_word against the shared case tables and compares the word, the error and how much
 * input was taken. Single reads get a fresh StringInput for each case, while consecutive reads
 * keep one going. FailingInput covers the third outcome, in which the bytes run out into an error
 * instead of an end of input.
 */
#include "term/word_reader.h"

#include <gtest/gtest.h>

#include "term/word_reader_test_cases.h"

namespace {

TEST(ReadWord, OneRead) {
  for (const auto& c : test_cases::word_read_cases()) {
    StringInput in{std::string(c.in)};
    WordRead r = read_word(in);
    EXPECT_EQ(r.word, c.word) << c.in;
    EXPECT_EQ(r.error, c.error) << c.in;
    EXPECT_EQ(r.ok(), c.error.empty()) << c.in;
    // In "alice bob\n" the count must be 7: the 'b' is taken, "ob\n" is not.
    EXPECT_EQ(in.consumed(), c.consumed) << c.in;
  }
}

// Consecutive prompts share one input: each read leaves the rest in place.
TEST(ReadWord, SharedInput) {
  for (const auto& c : test_cases::shared_word_input_cases()) {
    StringInput in{std::string(c.in)};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      WordRead r = read_word(in);
      EXPECT_EQ(r.word, c.steps[i].word) << c.in << " read " << i;
      EXPECT_EQ(r.error, c.steps[i].error) << c.in << " read " << i;
    }
  }
}

// Gives its bytes, then fails the way a broken descriptor does.
class FailingInput : public Input {
 public:
  explicit FailingInput(std::string data) : data_(std::move(data)) {}

 protected:
  int read_next(std::string* err) override {
    // Without the cast, a 0xFF byte would come out as -1 where char is signed.
    if (pos_ < data_.size()) return static_cast<unsigned char>(data_[pos_++]);
    *err = "read /dev/stdin: input/output error";
    return -1;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

TEST(ReadWord, ReadErrorIsReported) {
  for (const auto& c : test_cases::word_read_error_cases()) {
    FailingInput in{std::string(c.in)};
    WordRead r = read_word(in);
    EXPECT_EQ(r.error, "read /dev/stdin: input/output error") << c.in;
    EXPECT_EQ(r.word, c.word) << c.in;
  }
}

}  // namespace
