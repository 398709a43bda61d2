// Mappings: whole-file views, empty files, release in either order, and the sharing a mapping keeps.
#include "platform/platform.h"
#include "scratch_dir.h"

#include <string>

namespace {

// Maps scratch files and checks what the view shows and which other opens the mapping still
// blocks. The helper closes the file handle before returning, so whatever sharing the tests
// observe afterwards is held by the mapping or its view. A second helper probes this by trying to
// open the same file for writing. Mapping and view are released separately, and the file becomes
// free for writers once both are gone.
class PlatMapping : public ScratchDir {
protected:
    // Maps name the way the engines do: open, map, close the handle.
    PLAT_MAPPING Map(const std::string& name, int share) {
        PLAT_FILE file = PlatFileOpen(PathOf(name).c_str(), PLAT_ACCESS_READ, share, PLAT_OPEN_EXISTING, 0);
        if (!file) return nullptr;
        // The handle is closed whether or not this succeeds, so a null result leaves nothing open.
        PLAT_MAPPING mapping = PlatMappingCreate(file);
        PlatFileClose(file);
        return mapping;
    }
    bool WriterAdmitted(const std::string& name) {
        // The probe itself shares reading and writing, so for an existing file a refusal points to
        // what another holder denies.
        PLAT_FILE writer = PlatFileOpen(PathOf(name).c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_READWRITE,
                                        PLAT_OPEN_EXISTING, 0);
        if (writer) PlatFileClose(writer);
        return writer != nullptr;
    }
};

TEST_F(PlatMapping, ViewShowsTheWholeFileAndReleaseWorksInEitherOrder) {
    WriteFile("m.bin", "mapped bytes");
    for (bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "close, then unmap" : "unmap, then close");
        PLAT_MAPPING mapping = Map("m.bin", PLAT_SHARE_READ);
        ASSERT_NE(mapping, nullptr);
        size_t size = 0;
        const unsigned char* view = PlatMappingView(mapping, &size);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), size), "mapped bytes");
        EXPECT_FALSE(WriterAdmitted("m.bin"));  // the closed handle's sharing lives on in the mapping
        if (closeFirst) {
            EXPECT_TRUE(PlatMappingClose(mapping));
            EXPECT_EQ(view[0], 'm');  // the view outlives the mapping until it is unmapped
            EXPECT_FALSE(WriterAdmitted("m.bin"));
            EXPECT_TRUE(PlatMappingUnmapView(mapping, view));
        } else {
            EXPECT_TRUE(PlatMappingUnmapView(mapping, view));
            EXPECT_FALSE(WriterAdmitted("m.bin"));
            EXPECT_TRUE(PlatMappingClose(mapping));
        }
        // Reached only after both releases, whichever came first; one alone still kept the writer
        // out above.
        EXPECT_TRUE(WriterAdmitted("m.bin"));
    }
}

TEST_F(PlatMapping, EmptyFileHasNonNullViewOfSizeZero) {
    WriteFile("empty.bin", "");
    PLAT_MAPPING mapping = Map("empty.bin", PLAT_SHARE_READ);
    ASSERT_NE(mapping, nullptr);
    // Starts at a wrong value so that the zero below must have been written by the call.
    size_t size = 99;
    const unsigned char* view = PlatMappingView(mapping, &size);
    EXPECT_NE(view, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(WriterAdmitted("empty.bin"));
    EXPECT_TRUE(PlatMappingUnmapView(mapping, view));
    EXPECT_TRUE(PlatMappingClose(mapping));
    EXPECT_TRUE(WriterAdmitted("empty.bin"));
}

TEST_F(PlatMapping, MappedFileSharedForWritingCannotBeCutShort) {
    WriteFile("s.bin", "0123456789");
    PLAT_MAPPING mapping = Map("s.bin", PLAT_SHARE_READWRITE);
    ASSERT_NE(mapping, nullptr);
    size_t size = 0;
    const unsigned char* view = PlatMappingView(mapping, &size);
    PLAT_FILE writer = PlatFileOpen(PathOf("s.bin").c_str(), PLAT_ACCESS_READWRITE, PLAT_SHARE_READWRITE,
                                    PLAT_OPEN_EXISTING, 0);
    ASSERT_NE(writer, nullptr);
    // Position 4 lies inside the ten mapped bytes, so ending the file here would take bytes 4 to 9
    // from under the view.
    ASSERT_TRUE(PlatFileSeek(writer, 4, PLAT_SEEK_SET, nullptr));
    EXPECT_FALSE(PlatFileSetEnd(writer));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_SHARING);
    ASSERT_TRUE(PlatFileSeek(writer, 20, PLAT_SEEK_SET, nullptr));
    EXPECT_TRUE(PlatFileSetEnd(writer));  // growing is harmless to the reader
    // Every holder shares writing, yet this open is refused because creating anew would empty the
    // mapped file.
    EXPECT_EQ(PlatFileOpen(PathOf("s.bin").c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_READWRITE, PLAT_CREATE_ALWAYS, 0),
              nullptr);
    EXPECT_EQ(view[9], '9');
    PlatFileClose(writer);
    PlatMappingUnmapView(mapping, view);
    PlatMappingClose(mapping);
}

}  // namespace
