// The files made from patcher/format/patch_parts.txt for builds that cannot
// include C++, the programs' version information and the package's fields,
// say what the patch's C++ description says.
#include <gtest/gtest.h>

#include <string>

#include "patch_description.h"
#include "run_words.h"
#include "test_support.h"

namespace pk2::test {
namespace {

// The line of text that starts with start, or empty.
std::string LineStarting(const std::string& text, const std::string& start) {
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return {};
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

std::string Unwrapped(std::string text) {
    for (char& c : text) c = c == '\n' ? ' ' : c;
    return text;
}

TEST(PackageFieldsTest, TheVersionInformationNamesTheDescriptionsParts) {
    EXPECT_EQ(LineStarting(ReadBytes(PATCH_PARTS_RC_HEADER), "#define PK2_PATCH_SUMMARY "),
              "#define PK2_PATCH_SUMMARY \"Adds " + PartNamesInProse() + " to PK2DeviceFile.dat\"");
}

TEST(PackageFieldsTest, ThePackageNamesTheDescriptionsPartsAndRevision) {
    const std::string config = ReadBytes(CPACK_CONFIG);
    EXPECT_EQ(LineStarting(config, "set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "),
              "set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"adds " + PartNamesInProse() +
                  " to PK2DeviceFile.dat\")");
    const std::size_t start = config.find("\nset(CPACK_PACKAGE_DESCRIPTION \"");
    ASSERT_NE(start, std::string::npos);
    const std::string description = Unwrapped(config.substr(start, config.find("\")", start)));
    const std::string revision = std::to_string(PatchedRevision);
    for (const std::string& words :
         {"adds the microcontrollers " + PartNamesInProse() + " to PK2DeviceFile.dat,",
          "version ends in ." + std::string(revision.size() < 2 ? "0" : "") + revision + ". "}) {
        EXPECT_NE(description.find(words), std::string::npos) << description;
    }
}

}  // namespace
}  // namespace pk2::test
