// The list readers' hand-written tables of field numbers and kinds, held to
// the wire schema itself: its descriptor set, written by the build, read with
// the full protobuf library (the program's generated code has no
// descriptors).

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "commands/license_table.h"
#include "commands/user_table.h"
#include "rpc/list_reply.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

class ListSchema : public testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(LICENSE_DESCRIPTOR_SET, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    google::protobuf::FileDescriptorSet set;
    ASSERT_TRUE(set.ParseFromString(bytes.str())) << LICENSE_DESCRIPTOR_SET;
    for (const auto& file : set.file()) ASSERT_NE(pool_.BuildFile(file), nullptr) << file.name();
  }

  // The reply type `type`, checked to have the page fields and rows where
  // the reader takes them; the rows' message type, or null.
  const Descriptor* row_of(const std::string& type) {
    const Descriptor* reply = pool_.FindMessageTypeByName(type);
    if (reply == nullptr) {
      ADD_FAILURE() << type << " is not in the schema";
      return nullptr;
    }
    for (std::uint32_t number :
         {rpc::kListTotalField, rpc::kListPageField, rpc::kListPageSizeField}) {
      const FieldDescriptor* f = reply->FindFieldByNumber(static_cast<int>(number));
      EXPECT_TRUE(f != nullptr && f->type() == FieldDescriptor::TYPE_UINT64 && !f->is_repeated())
          << type << " field " << number;
    }
    const FieldDescriptor* rows = reply->FindFieldByNumber(static_cast<int>(rpc::kListRowsField));
    if (rows == nullptr || rows->type() != FieldDescriptor::TYPE_MESSAGE || !rows->is_repeated()) {
      ADD_FAILURE() << type << ": no repeated message at field " << rpc::kListRowsField;
      return nullptr;
    }
    EXPECT_EQ(reply->field_count(), 4) << type << " has fields the reader skips";
    return rows->message_type();
  }

  google::protobuf::DescriptorPool pool_;
};

// Every field of the row in the table with its kind (a number not shown may
// be left out), and nothing else.
void expect_table_matches(const Descriptor& row, const rpc::RowSchema& schema) {
  using Kind = rpc::RowFieldKind;
  for (int i = 0; i < row.field_count(); ++i) {
    EXPECT_LT(row.field(i)->number(), static_cast<int>(schema.fields.size()))
        << row.field(i)->full_name() << " is beyond the table";
  }
  for (std::size_t number = 1; number < schema.fields.size(); ++number) {
    SCOPED_TRACE(row.full_name() + " field " + std::to_string(number));
    const FieldDescriptor* f = row.FindFieldByNumber(static_cast<int>(number));
    const Kind kind = schema.fields[number].kind;
    if (f == nullptr) {
      EXPECT_EQ(kind, Kind::kUnknown) << "the table has a field the schema does not";
      continue;
    }
    EXPECT_FALSE(f->is_repeated()) << "the reader keeps the last occurrence only";
    switch (kind) {
      case Kind::kText:
      case Kind::kCheckedText:
        EXPECT_EQ(f->type(), FieldDescriptor::TYPE_STRING) << f->full_name();
        break;
      case Kind::kInt32: EXPECT_EQ(f->type(), FieldDescriptor::TYPE_INT32) << f->full_name(); break;
      case Kind::kMessage: {
        ASSERT_EQ(f->type(), FieldDescriptor::TYPE_MESSAGE) << f->full_name();
        // Its body is only checked to be well formed: a string (UTF-8) or
        // message inside would need more.
        const Descriptor& nested = *f->message_type();
        for (int i = 0; i < nested.field_count(); ++i) {
          const auto type = nested.field(i)->cpp_type();
          EXPECT_TRUE(type != FieldDescriptor::CPPTYPE_STRING &&
                      type != FieldDescriptor::CPPTYPE_MESSAGE)
              << nested.field(i)->full_name();
        }
        break;
      }
      case Kind::kUnknown:
        // Skipped as unknown, which protobuf's parser does to a number
        // field too; a string would go unchecked for UTF-8.
        EXPECT_TRUE(f->cpp_type() != FieldDescriptor::CPPTYPE_STRING &&
                    f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            << f->full_name() << " is missing from the table";
        break;
    }
  }
}

TEST_F(ListSchema, RowTablesMatchTheSchema) {
  struct Reader {
    std::string reply_type;
    const rpc::RowSchema& schema;
  };
  for (const Reader& r : {Reader{license_list_reply_type(), license_row_schema()},
                          Reader{user_list_reply_type(), user_row_schema()}}) {
    SCOPED_TRACE(r.reply_type);
    const Descriptor* row = row_of(r.reply_type);
    ASSERT_NE(row, nullptr);
    expect_table_matches(*row, r.schema);
  }
}

}  // namespace
