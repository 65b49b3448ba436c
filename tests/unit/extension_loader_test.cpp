// The extension loader against a fake driver: the known-name table, the support rule, the
// entry-point fetch and the recorded failures. No GL context is involved.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gl/extension_table.h"
#include "gl/extensions.h"

namespace {

// Never called: the tests only compare its address, which stands for "the driver answered with an
// entry point".
void fakeEntry() {}
// A second address, distinct from the driver's answer, stored beforehand so that a pointer the
// loader did not write can be told from one it set to null.
void untouchedEntry() {}
const WglProc present = &fakeEntry;
const WglProc untouched = &untouchedEntry;

// What the fake driver offers; each test edits its own copy before the first initExtensions.
struct FakeDriverState {
  // Both extension strings start empty, so a test that sets neither has a driver that advertises
  // no extension at all.
  std::string glExtensions;
  std::string wglExtensions;
  std::string version = "1.5.0";
  // When false, a query for GL_VERSION returns null, which is different from a version string that
  // is empty.
  bool hasVersion = true;
  // When false, the lookup of wglGetExtensionsStringARB gives null, so the text in wglExtensions
  // cannot be reached whatever it holds.
  bool hasWglExtensionsString = true;
  std::set<std::string> missing;       // entry points the driver does not have
  std::vector<std::string> requested;  // every name asked of getProcAddress, in order
};
// The driver callbacks are plain function pointers and cannot carry state, so they reach the
// running test's driver through this pointer. They dereference it unchecked, so they may run only
// between SetUp and TearDown.
FakeDriverState* fake = nullptr;

// The returned text belongs to the string in the state and is valid only until that string is next
// changed.
const char* fakeWglExtensionsString(HDC) { return fake->wglExtensions.c_str(); }

// Any name other than the extension list and the version gives null, and so does the version while
// hasVersion is false.
const char* fakeGetString(GLenum name) {
  if (name == GL_EXTENSIONS) return fake->glExtensions.c_str();
  if (name == GL_VERSION && fake->hasVersion) return fake->version.c_str();
  return nullptr;
}

// The name is logged before the answer is chosen, so requests that end in null are counted too.
// The missing set is consulted first, and every name not in it, known or not, gets the same
// address.
WglProc fakeGetProcAddress(const char* name) {
  fake->requested.push_back(name);
  if (fake->missing.count(name)) return nullptr;
  if (std::string(name) == "wglGetExtensionsStringARB")
    return fake->hasWglExtensionsString ? reinterpret_cast<WglProc>(&fakeWglExtensionsString)
                                        : nullptr;
  return present;
}

// Returns a reference, so a failed lookup needs an object that outlives the call: the static empty
// entry. The failure recorded here is not fatal, and the calling test goes on.
const KnownName& known(const char* name) {
  const KnownName* found = findKnownName(name);
  EXPECT_NE(found, nullptr) << name;
  static const KnownName none{"", false, {}};
  return found ? *found : none;
}

// The value of one entry point's pointer, found by its name.
WglProc pointerOf(const std::string& entryName) {
  // The first match is enough even though the version names list the same entry points again,
  // because those repeats share one pointer.
  for (const KnownName& name : knownNames())
    for (const EntryPoint* entry : name.entryPoints)
      if (entryName == entry->name) return entry->value();
  ADD_FAILURE() << "no entry point " << entryName;
  return nullptr;
}

// The entry points are globals that outlive a test, so they are overwritten through the table's
// own store functions to give each test the same start.
void setAllPointers(WglProc value) {
  for (const KnownName& name : knownNames())
    for (const EntryPoint* entry : name.entryPoints) entry->store(value);
}

class ExtensionLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the callbacks are installed, since they read it as soon as they are called.
    fake = &state;
    resetExtensionLoader();
    setExtensionDriver({&fakeGetString, &fakeGetProcAddress});
    // From here a non-null pointer proves that the loader fetched it during this test.
    setAllPointers(nullptr);
  }
  void TearDown() override {
    resetExtensionLoader();
    // The default driver goes back in before the state pointer is cleared, so no installed
    // callback is left that would dereference null.
    setExtensionDriver(defaultExtensionDriver());
    setAllPointers(nullptr);
    fake = nullptr;
  }
  // Entry points requested after the extension string was built.
  std::vector<std::string> fetched() const {
    // Building the extension string asks for wglGetExtensionsStringARB, which says nothing about
    // loading and is left out. Repeated requests are kept, so the size counts fetches, not
    // distinct names.
    std::vector<std::string> names;
    for (const std::string& name : state.requested)
      if (name != "wglGetExtensionsStringARB") names.push_back(name);
    return names;
  }

  FakeDriverState state;
};

TEST(KnownNameTable, HoldsTheKnownNamesAndTheirDistinctPointers) {
  const std::vector<KnownName>& names = knownNames();
  EXPECT_EQ(names.size(), 120u);
  int withEntryPoints = 0;
  std::set<std::string> distinctNames, entryNames;
  // Each entry has its own store function, so the function's address serves as the identity of the
  // pointer it writes.
  std::set<void (*)(WglProc)> distinctPointers;
  for (const KnownName& name : names) {
    distinctNames.insert(name.name);
    if (!name.entryPoints.empty()) ++withEntryPoints;
    for (const EntryPoint* entry : name.entryPoints) {
      entryNames.insert(entry->name);
      distinctPointers.insert(entry->store);
    }
  }
  // As many distinct names as rows means that no name appears twice.
  EXPECT_EQ(distinctNames.size(), 120u);
  EXPECT_EQ(withEntryPoints, 52);
  EXPECT_EQ(names.size() - withEntryPoints, 68u);
  // The sets collapse the entries that several names share. Equal counts of pointers and entry
  // names show that no two names write to one pointer and no name is split over two.
  EXPECT_EQ(distinctPointers.size(), 548u);
  EXPECT_EQ(entryNames.size(), 548u);
}

// The lists are cumulative: 1.3 adds 12 entries to the 40 of 1.2, 1.4 adds 38 more and 1.5 another
// 19.
TEST(KnownNameTable, EachVersionExtendsTheOneBeforeWithTheSamePointers) {
  const struct {
    const char* name;
    size_t count;
  } versions[] = {{"GL_VERSION_1_2", 40},
                  {"GL_VERSION_1_3", 52},
                  {"GL_VERSION_1_4", 90},
                  {"GL_VERSION_1_5", 109}};
  const std::vector<const EntryPoint*>* previous = nullptr;
  for (const auto& version : versions) {
    const KnownName& name = known(version.name);
    EXPECT_TRUE(name.isVersion);
    // Fatal on a mismatch, because the comparison below walks the whole previous list and needs
    // the current one to be at least as long. It compares entry addresses, not their names.
    ASSERT_EQ(name.entryPoints.size(), version.count) << version.name;
    if (previous)
      EXPECT_TRUE(std::equal(previous->begin(), previous->end(), name.entryPoints.begin()))
          << version.name;
    previous = &name.entryPoints;
  }
  EXPECT_STREQ(known("GL_VERSION_1_2").entryPoints.front()->name, "glBlendColor");
  EXPECT_STREQ(known("GL_VERSION_1_2").entryPoints.back()->name, "glClientActiveTexture");
  EXPECT_STREQ(known("GL_VERSION_1_5").entryPoints.back()->name, "glGetBufferPointerv");
}

TEST(KnownNameTable, LookupIsExactInCaseAndLength) {
  // One of these names is the beginning of the other and both are known, so a lookup by prefix
  // could return the wrong row.
  EXPECT_NE(findKnownName("GL_NV_fragment_program"), nullptr);
  EXPECT_NE(findKnownName("GL_NV_fragment_program2"), nullptr);
  // Near misses: wrong case, one letter short, a trailing blank, another last digit, and the empty
  // name.
  for (const char* name : {"gl_nv_fragment_program", "GL_NV_fragment_progra",
                           "GL_NV_fragment_program ", "GL_NV_fragment_program3", ""})
    EXPECT_EQ(findKnownName(name), nullptr) << '"' << name << '"';
  EXPECT_EQ(findKnownName(nullptr), nullptr);
}

TEST_F(ExtensionLoaderTest, BuildsTheExtensionStringOnceFromBothStrings) {
  state.glExtensions = "GL_ARB_multitexture GL_NV_fence";
  state.wglExtensions = "WGL_ARB_pbuffer";
  // A null list still builds the extension string but checks no names, so the failure list stays
  // null. An empty list gives an empty string instead.
  EXPECT_TRUE(initExtensions(nullptr));
  ASSERT_NE(extensionString, nullptr);
  // A blank follows each of the two driver strings, so the last name of each also ends in the
  // blank that the advertised test looks for.
  EXPECT_STREQ(extensionString, "GL_ARB_multitexture GL_NV_fence WGL_ARB_pbuffer ");
  EXPECT_EQ(unsupportedExtensions, nullptr);

  // Later contexts may report other strings; the first text stays.
  state.glExtensions = "GL_EXT_abgr";
  state.wglExtensions = "";
  // This passes although the driver now reports only GL_EXT_abgr, because names are judged by the
  // text that was kept.
  EXPECT_TRUE(initExtensions("GL_ARB_multitexture "));
  EXPECT_STREQ(extensionString, "GL_ARB_multitexture GL_NV_fence WGL_ARB_pbuffer ");
}

TEST_F(ExtensionLoaderTest, WithoutTheWglStringEveryWglNameFails) {
  state.glExtensions = "GL_ARB_multitexture";
  state.wglExtensions = "WGL_ARB_pbuffer";
  state.hasWglExtensionsString = false;
  // The failing name comes first to show that it does not stop the ones after it from loading.
  EXPECT_FALSE(initExtensions("WGL_ARB_pbuffer GL_ARB_multitexture "));
  // The two blanks at the end are the one after the GL string and the one after the empty WGL
  // part.
  EXPECT_STREQ(extensionString, "GL_ARB_multitexture  ");
  EXPECT_STREQ(unsupportedExtensions, "WGL_ARB_pbuffer ");
  EXPECT_EQ(pointerOf("glActiveTextureARB"), present);
}

TEST_F(ExtensionLoaderTest, ListsOfSeparatorsOnlyPass) {
  for (const char* list : {"", " ", " \t\n\n \t"}) {
    EXPECT_TRUE(initExtensions(list)) << '"' << list << '"';
    ASSERT_NE(unsupportedExtensions, nullptr);
    EXPECT_STREQ(unsupportedExtensions, "");
  }
  // Holds over all three lists, since the request log is never cleared between them.
  EXPECT_TRUE(fetched().empty());
}

TEST_F(ExtensionLoaderTest, RecordsOnlyTheFailingNamesAndLoadsThePassingOnes) {
  // The driver advertises a name that the table does not know.
  state.glExtensions = "GL_ARB_multitexture GL_XYZ_unknown GL_NV_fence";
  // Two blanks, a tab and a newline are all taken as separators here, while the recorded failures
  // are joined by single blanks.
  EXPECT_FALSE(initExtensions("GL_ARB_multitexture  GL_XYZ_unknown\tGL_NV_fence\n"));
  EXPECT_STREQ(unsupportedExtensions, "GL_XYZ_unknown ");
  for (const char* entry :
       {"glActiveTextureARB", "glMultiTexCoord4svARB", "glGenFencesNV", "glGetFenceivNV"})
    EXPECT_EQ(pointerOf(entry), present) << entry;
  // 34 entry points for GL_ARB_multitexture and 7 for GL_NV_fence; the unknown name leads to no
  // request.
  EXPECT_EQ(fetched().size(), 34u + 7u);
}

TEST_F(ExtensionLoaderTest, NamesThatAreNotAdvertisedAreNeverLoaded) {
  state.glExtensions = "GL_ARB_multitexture";
  EXPECT_FALSE(initExtensions("GL_NV_fence GL_ARB_multitexture GL_ARB_vertex_program "));
  // Failures keep the order of the list, with the passing name between them left out.
  EXPECT_STREQ(unsupportedExtensions, "GL_NV_fence GL_ARB_vertex_program ");
  EXPECT_EQ(fetched().size(), 34u);
  EXPECT_EQ(pointerOf("glGenFencesNV"), nullptr);
}

TEST_F(ExtensionLoaderTest, NamesWithoutEntryPointsDependOnTheStringAlone) {
  state.wglExtensions = "WGL_NV_render_texture_rectangle";
  EXPECT_FALSE(initExtensions("GL_ARB_texture_rectangle WGL_NV_render_texture_rectangle "));
  EXPECT_STREQ(unsupportedExtensions, "GL_ARB_texture_rectangle ");

  // Without the reset the first text would be kept and the new GL string would never be read.
  resetExtensionLoader();
  state.glExtensions = "GL_ARB_texture_rectangle";
  EXPECT_TRUE(initExtensions("GL_ARB_texture_rectangle WGL_NV_render_texture_rectangle "));
  EXPECT_STREQ(unsupportedExtensions, "");
  // The log covers both calls, so neither the failing nor the passing names caused a fetch.
  EXPECT_TRUE(fetched().empty());
}

TEST_F(ExtensionLoaderTest, AMissingEntryPointStopsTheLoadAfterStoringItsNull) {
  const std::vector<const EntryPoint*>& fence = known("GL_NV_fence").entryPoints;
  // The test breaks the third entry and needs at least one more after it to see where the load
  // stops.
  ASSERT_GE(fence.size(), 4u);
  // Null would not do as a starting value: it could not show whether an entry was skipped or was
  // stored as null.
  for (const EntryPoint* entry : fence) entry->store(untouched);
  state.missing.insert(fence[2]->name);

  // Entries are fetched in table order: two are stored, the third gets the driver's null, and the
  // rest keep their old value. Nothing already stored is rolled back.
  EXPECT_FALSE(loadExtensionEntryPoints("GL_NV_fence"));
  EXPECT_EQ(fence[0]->value(), present);
  EXPECT_EQ(fence[1]->value(), present);
  EXPECT_EQ(fence[2]->value(), nullptr);
  for (size_t i = 3; i < fence.size(); ++i) EXPECT_EQ(fence[i]->value(), untouched) << i;

  state.glExtensions = "GL_NV_fence";
  // Being advertised is not enough: one missing entry point makes the whole name count as
  // unsupported.
  EXPECT_FALSE(initExtensions("GL_NV_fence "));
  EXPECT_STREQ(unsupportedExtensions, "GL_NV_fence ");
}

// Loading does not ask whether the driver advertises a name: both extension strings are empty
// here, yet GL_ARB_multitexture loads. A known name without entry points succeeds with nothing to
// fetch, and a trailing blank is not trimmed off.
TEST_F(ExtensionLoaderTest, LoadAnswersForEveryKindOfName) {
  const struct {
    const char* name;
    bool loaded;
  } cases[] = {
      {nullptr, false},
      {"GL_XYZ_unknown", false},
      {"gl_arb_multitexture", false},
      {"GL_ARB_multitexture ", false},
      {"GL_ARB_texture_rectangle", true},
      {"GL_ARB_multitexture", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loadExtensionEntryPoints(c.name), c.loaded) << (c.name ? c.name : "(null)");
}

TEST_F(ExtensionLoaderTest, TheCalledPointersAreFilledWithTheirPrototypes) {
  state.glExtensions =
      "GL_ARB_multitexture GL_NV_vertex_program GL_ARB_vertex_program "
      "GL_ARB_vertex_buffer_object";
  state.wglExtensions = "WGL_ARB_pbuffer WGL_ARB_pixel_format WGL_ARB_render_texture";
  ASSERT_TRUE(
      initExtensions("GL_ARB_multitexture GL_NV_vertex_program GL_ARB_vertex_program "
                     "GL_ARB_vertex_buffer_object WGL_ARB_pbuffer WGL_ARB_pixel_format "
                     "WGL_ARB_render_texture "));
  // Read through the typed variables that callers use, not through the table, so a table entry
  // that stores into some other variable would show up. The casts only bring the different
  // prototypes to one type for comparison.
  const WglProc called[] = {
      reinterpret_cast<WglProc>(ext::glActiveTextureARB),
      reinterpret_cast<WglProc>(ext::glGenProgramsNV),
      reinterpret_cast<WglProc>(ext::glLoadProgramNV),
      reinterpret_cast<WglProc>(ext::glBindProgramNV),
      reinterpret_cast<WglProc>(ext::glDeleteProgramsNV),
      reinterpret_cast<WglProc>(ext::glEnableVertexAttribArrayARB),
      reinterpret_cast<WglProc>(ext::glDisableVertexAttribArrayARB),
      reinterpret_cast<WglProc>(ext::glVertexAttribPointerARB),
      reinterpret_cast<WglProc>(ext::glGenBuffersARB),
      reinterpret_cast<WglProc>(ext::glBindBufferARB),
      reinterpret_cast<WglProc>(ext::glBufferDataARB),
      reinterpret_cast<WglProc>(ext::glDeleteBuffersARB),
      reinterpret_cast<WglProc>(ext::wglCreatePbufferARB),
      reinterpret_cast<WglProc>(ext::wglGetPbufferDCARB),
      reinterpret_cast<WglProc>(ext::wglReleasePbufferDCARB),
      reinterpret_cast<WglProc>(ext::wglDestroyPbufferARB),
      reinterpret_cast<WglProc>(ext::wglQueryPbufferARB),
      reinterpret_cast<WglProc>(ext::wglChoosePixelFormatARB),
      reinterpret_cast<WglProc>(ext::wglBindTexImageARB),
      reinterpret_cast<WglProc>(ext::wglReleaseTexImageARB),
  };
  // The index in the message is the position in the list above, counted from 0 for
  // glActiveTextureARB.
  for (size_t i = 0; i < sizeof called / sizeof called[0]; ++i) EXPECT_EQ(called[i], present) << i;
}

// The rule is a plain substring search for the name followed by a blank. "WGL_NV_float_buffer "
// therefore contains "GL_NV_float_buffer " from its second character, while the 2 in
// "GL_NV_fragment_program2 " keeps the shorter name from matching.
TEST_F(ExtensionLoaderTest, AdvertisedMeansTheNameAndABlankAnywhere) {
  const struct {
    const char* text;
    const char* name;
    bool advertised;
  } cases[] = {
      {"GL_NV_fence ", "GL_NV_fence", true},
      {"GL_A GL_NV_fence GL_B ", "GL_NV_fence", true},
      {"GL_NV_fence", "GL_NV_fence", false},                 // no blank after it
      {"WGL_NV_float_buffer ", "GL_NV_float_buffer", true},  // the tail of a longer name
      {"GL_NV_fragment_program2 ", "GL_NV_fragment_program", false},
      {"GL_nv_fence ", "GL_NV_fence", false},
      {"GL_XYZ_unknown ", "GL_XYZ_unknown", true},   // advertised, even if not known
      {"GL_NV_fence\tGL_A ", "GL_NV_fence", false},  // only a blank ends a name here
      {"GL_NV_fence ", "", false},
      {"GL_NV_fence ", nullptr, false},
      {nullptr, "GL_NV_fence", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isExtensionAdvertised(c.name, c.text), c.advertised)
        << (c.name ? c.name : "(null)") << " in " << (c.text ? c.text : "(null)");
}

TEST_F(ExtensionLoaderTest, VersionNamesFollowTheBeginningOfTheVersionString) {
  const char* const names[] = {"GL_VERSION_1_2", "GL_VERSION_1_3", "GL_VERSION_1_4",
                               "GL_VERSION_1_5"};
  // Each flag answers for the name at the same position in the list above, so "1.4.0" supports the
  // first three and "2.1 Mesa 22.3.6" all four.
  const struct {
    const char* version;
    bool supported[4];
  } cases[] = {
      {"1.0", {false, false, false, false}},         {"1.1.0 Vendor", {false, false, false, false}},
      {"1.2.1", {true, false, false, false}},        {"1.3", {true, true, false, false}},
      {"1.4.0", {true, true, true, false}},          {"1.5", {true, true, true, true}},
      {"2.1 Mesa 22.3.6", {true, true, true, true}}, {nullptr, {false, false, false, false}},
  };
  // The extension text is not consulted for these names.
  const char* text = "GL_VERSION_1_2 GL_VERSION_1_3 GL_VERSION_1_4 GL_VERSION_1_5 ";
  for (const auto& c : cases) {
    // The version changes between cases without a reset, so the answer has to come from the
    // driver's current string on every call.
    state.hasVersion = c.version != nullptr;
    state.version = c.version ? c.version : "";
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(isExtensionAdvertised(names[i], text), c.supported[i])
          << names[i] << " with " << (c.version ? c.version : "(null)");
  }
}

TEST_F(ExtensionLoaderTest, VersionNamesLoadTheirCoreEntryPoints) {
  state.version = "1.2.1";
  EXPECT_FALSE(initExtensions("GL_VERSION_1_2 GL_VERSION_1_3 "));
  EXPECT_STREQ(unsupportedExtensions, "GL_VERSION_1_3 ");
  // Only the 40 entries of 1.2 are fetched; the refused 1.3 asks for none, not even those that it
  // shares with 1.2.
  EXPECT_EQ(fetched().size(), 40u);
  EXPECT_EQ(pointerOf("glClientActiveTexture"), present);
  EXPECT_EQ(pointerOf("glCompressedTexImage3D"), nullptr);

  resetExtensionLoader();
  // The reset concerns the loader alone; the fake driver's log would otherwise still hold the
  // first 40 requests.
  state.requested.clear();
  state.version = "1.5";
  EXPECT_TRUE(initExtensions("GL_VERSION_1_2 GL_VERSION_1_3 GL_VERSION_1_4 GL_VERSION_1_5 "));
  // Shared entries are fetched again for each version that lists them, 291 requests for 109
  // distinct pointers.
  EXPECT_EQ(fetched().size(), 40u + 52u + 90u + 109u);
  EXPECT_EQ(pointerOf("glGetBufferPointerv"), present);

  // No reset is needed, since each call fetches anew. The version string still says 1.5, but that
  // name now fails on its missing entry, while 1.4 does not list it and passes.
  state.missing.insert("glBindBuffer");
  EXPECT_FALSE(initExtensions("GL_VERSION_1_4 GL_VERSION_1_5 "));
  EXPECT_STREQ(unsupportedExtensions, "GL_VERSION_1_5 ");
}

TEST_F(ExtensionLoaderTest, EachListReplacesTheFailuresOfTheLastOne) {
  EXPECT_FALSE(initExtensions("GL_A_first GL_B_second GL_C_third "));
  EXPECT_STREQ(unsupportedExtensions, "GL_A_first GL_B_second GL_C_third ");
  // A shorter list after a longer one shows that nothing of the earlier failures is left behind
  // the new text.
  EXPECT_FALSE(initExtensions("GL_D "));
  EXPECT_STREQ(unsupportedExtensions, "GL_D ");
  // A longer list than any before needs a larger buffer; a list without a trailing
  // separator fills it to the last byte.
  const std::string longer = "GL_E_" + std::string(200, 'e') + "\tGL_F_" + std::string(300, 'f');
  // The list has 205 + 1 + 305 = 511 characters. Both names fail, and the blank added after the
  // last one makes the recorded text 512 characters plus its terminator, longer than the input.
  EXPECT_FALSE(initExtensions(longer.c_str()));
  EXPECT_EQ(std::string(unsupportedExtensions),
            "GL_E_" + std::string(200, 'e') + " GL_F_" + std::string(300, 'f') + " ");
}

}  // namespace
