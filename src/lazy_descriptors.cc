// Linked into the permitctl executable only, with
// -Wl,--wrap=<the constructor below> (src/CMakeLists.txt).
//
// Every generated protobuf file, protobuf's own descriptor.proto among them,
// registers its schema with the generated descriptor pool from a static
// constructor, and that registration parses the whole encoded schema. It is
// the largest piece of a run's start-up that does no work for the run:
// permitctl encodes and decodes messages with the generated code and never
// looks a type up by name. Protobuf also registers a file on its first
// descriptor access (descriptors are assigned under a once-flag that adds
// the file first), so skipping the eager registration only moves it to the
// first use, which most runs never reach.

namespace google::protobuf::internal {
struct DescriptorTable;
}

// The wrapped symbol is the complete-object constructor
// google::protobuf::internal::AddDescriptorsRunner::AddDescriptorsRunner(
//     const DescriptorTable*); the runner object itself is empty.
extern "C" void __wrap__ZN6google8protobuf8internal20AddDescriptorsRunnerC1EPKNS1_15DescriptorTableE(
    void* /*self*/, const google::protobuf::internal::DescriptorTable* /*table*/) {}
