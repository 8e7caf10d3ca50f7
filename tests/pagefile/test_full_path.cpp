// The full path name of a file, as a table of names, current folders and either
// the path or the code raised.
#include <gtest/gtest.h>

#include <string>

#include "pagefile/FileTable.h"
#include "runend/RunEnd.h"
#include "support/MemoryDisk.h"
#include "support/RaisedCode.h"

namespace velmor {
namespace {

// Names are turned into full paths by fullPathName, and every row is checked either for the exact
// path or for the code raised. The rows fix how a name is completed from the current folder,
// upper-cased from a to z, rid of its dot parts and refused for bad bytes. One loop runs them all,
// each against a new disk whose drive C: has the row's current folder. A separate test counts the
// questions put to the disk, because a name that already holds drive and top folder must not need
// any.
struct Case {
    const char* label;
    // A string_view, so that a row can give an explicit length and carry a zero byte inside the
    // name; a plain C string would end there.
    std::string_view name;
    // Written without drive or leading separator; an empty string means the top folder.
    const char* currentFolder;  // of drive C:, the current drive
    const char* path;           // nullptr when a code is raised
    // Read only when path is null, so rows that expect a path leave it out.
    ErrorCode code = 0;
};

// A relative name is set behind the current folder, and each double dot then removes one folder:
// from A\B\C two of them leave C:\A. Removing more than there is raises badFileName. Separators
// stay as written, and only an inserted one is a backslash. Wildcards are refused in the last part
// but pass in a folder. The relative name on D: raises because only C: is given a current folder,
// while the absolute one needs none. A device name counts only with its colon; without it, lpt1 is
// a file.
const Case kCases[] = {
    // Topic: the page file's name.
    {"page_file", "c:\\wtools\\index.htm", "", "C:\\WTOOLS\\INDEX.HTM"},
    {"page_file_upper_case", "C:\\WTOOLS\\INDEX.HTM", "", "C:\\WTOOLS\\INDEX.HTM"},
    {"page_file_mixed_case", "c:\\WTools\\Index.Htm", "", "C:\\WTOOLS\\INDEX.HTM"},
    {"page_file_from_another_folder", "c:\\wtools\\index.htm", "WORK", "C:\\WTOOLS\\INDEX.HTM"},

    // Topic: empty names.
    {"empty_name", "", "", nullptr, error::badFileNameOrNumber},

    // Topic: the drive and the current folder.
    {"no_drive_top_folder", "index.htm", "", "C:\\INDEX.HTM"},
    {"no_drive_in_folder", "index.htm", "WTOOLS", "C:\\WTOOLS\\INDEX.HTM"},
    {"no_drive_in_deep_folder", "index.htm", "A\\B", "C:\\A\\B\\INDEX.HTM"},
    {"drive_relative", "c:index.htm", "WTOOLS", "C:\\WTOOLS\\INDEX.HTM"},
    {"drive_lower_case_absolute", "c:\\index.htm", "WTOOLS", "C:\\INDEX.HTM"},
    {"no_drive_absolute", "\\wtools\\index.htm", "WORK", "C:\\WTOOLS\\INDEX.HTM"},
    {"other_drive_relative", "d:index.htm", "", nullptr, error::deviceUnavailable},
    {"other_drive_absolute", "d:\\index.htm", "", "D:\\INDEX.HTM"},
    {"drive_alone", "c:", "WTOOLS", "C:\\WTOOLS\\"},

    // Topic: the separator that was written.
    {"slashes_kept", "c:/wtools/index.htm", "", "C:/WTOOLS/INDEX.HTM"},
    {"mixed_separators_kept", "c:/wtools\\index.htm", "", "C:/WTOOLS\\INDEX.HTM"},
    {"slash_after_current_folder", "wtools/index.htm", "WORK", "C:\\WORK\\WTOOLS/INDEX.HTM"},

    // Topic: letters and other bytes.
    {"only_a_to_z_upper_cased", "c:\\\x84t\xe9~$!.1_", "", "C:\\\x84T\xe9~$!.1_"},
    {"blank_kept", "c:\\my page.htm", "", "C:\\MY PAGE.HTM"},
    {"byte_0x7f_kept", "c:\\a\x7f", "", "C:\\A\x7f"},

    // Topic: bad bytes.
    {"control_byte",
     "c:\\a\x1f"
     "b",
     "", nullptr, error::badFileName},
    {"tab", "c:\\a\tb", "", nullptr, error::badFileName},
    {"zero_byte", std::string_view("c:\\a\0b", 6), "", nullptr, error::badFileName},
    {"double_quote", "c:\\a\"b", "", nullptr, error::badFileName},
    {"plus", "c:\\a+b", "", nullptr, error::badFileName},
    {"comma", "c:\\a,b", "", nullptr, error::badFileName},
    {"second_colon", "c:\\a:b", "", nullptr, error::badFileName},
    {"colon_without_drive", "ab:c", "", nullptr, error::badFileName},
    {"semicolon", "c:\\a;b", "", nullptr, error::badFileName},
    {"less_than", "c:\\a<b", "", nullptr, error::badFileName},
    {"equals", "c:\\a=b", "", nullptr, error::badFileName},
    {"greater_than", "c:\\a>b", "", nullptr, error::badFileName},
    {"open_bracket", "c:\\a[b", "", nullptr, error::badFileName},
    {"close_bracket", "c:\\a]b", "", nullptr, error::badFileName},
    {"vertical_bar", "c:\\a|b", "", nullptr, error::badFileName},
    {"bad_byte_in_folder", "c:\\w|tools\\index.htm", "", nullptr, error::badFileName},

    // Topic: wildcards.
    {"asterisk_in_last_part", "c:\\wtools\\*.htm", "", nullptr, error::badFileName},
    {"question_mark_in_last_part", "c:\\wtools\\index.ht?", "", nullptr, error::badFileName},
    {"asterisk_in_folder_passes", "c:\\wt*\\index.htm", "", "C:\\WT*\\INDEX.HTM"},
    {"question_mark_in_folder_passes", "c:\\wt?\\index.htm", "", "C:\\WT?\\INDEX.HTM"},

    // Topic: dots.
    {"second_dot_in_name", "c:\\index.htm.bak", "", nullptr, error::badFileName},
    {"second_dot_in_folder", "c:\\a.b.c\\index.htm", "", nullptr, error::badFileName},
    {"leading_dot_name", "c:\\.htm", "", nullptr, error::badFileName},
    {"leading_dot_folder", "c:\\.git\\index.htm", "", nullptr, error::badFileName},
    {"three_dots", "c:\\...\\index.htm", "", nullptr, error::badFileName},
    {"trailing_dot_is_one_dot", "c:\\index.", "", "C:\\INDEX."},
    {"single_dot_dropped", "c:\\.\\wtools\\.\\index.htm", "", "C:\\WTOOLS\\INDEX.HTM"},
    {"single_dot_relative", ".\\index.htm", "WTOOLS", "C:\\WTOOLS\\INDEX.HTM"},
    {"single_dot_last", "c:\\wtools\\.", "", "C:\\WTOOLS\\"},
    {"double_dot_removes_folder", "c:\\work\\..\\wtools\\index.htm", "", "C:\\WTOOLS\\INDEX.HTM"},
    {"double_dot_removes_current_folder", "..\\wtools\\index.htm", "WORK", "C:\\WTOOLS\\INDEX.HTM"},
    {"double_dot_in_deep_current_folder", "..\\..\\index.htm", "A\\B\\C", "C:\\A\\INDEX.HTM"},
    {"double_dot_keeps_slash_before", "c:/a/b/../index.htm", "", "C:/A/INDEX.HTM"},
    {"double_dot_last", "c:\\wtools\\..", "", "C:\\"},
    {"double_dot_at_top", "c:\\..\\index.htm", "", nullptr, error::badFileName},
    {"double_dot_above_current_folder", "..\\..\\index.htm", "WORK", nullptr, error::badFileName},
    {"double_dot_back_to_top_is_fine", "a\\..\\index.htm", "", "C:\\INDEX.HTM"},

    // Topic: device names (the fifth character is a colon).
    {"device_lpt1", "LPT1:", "", "LPT1:"},
    {"device_lower_case", "com1:", "", "COM1:"},
    {"device_with_more", "cons:anything", "", "CONS:ANYTHING"},
    {"device_kybd", "KYBD:", "", "KYBD:"},
    {"device_scrn", "SCRN:", "", "SCRN:"},
    {"device_com2", "COM2:", "", "COM2:"},
    {"device_lpt2", "LPT2:", "", "LPT2:"},
    {"device_lpt3", "LPT3:", "", "LPT3:"},
    {"device_pipe", "PIPE:", "", "PIPE:"},
    {"not_a_device_name", "LPT4:", "", nullptr, error::badFileName},
    {"device_name_without_colon_is_a_file", "lpt1", "", "C:\\LPT1"},
};

TEST(FullPath, FollowsTheNameRules) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // A new disk for each row keeps the current folder of one row out of the next.
        MemoryDisk disk;
        disk.setCurrentFolder('C', c.currentFolder);
        // A null path marks a row that must raise. The continue is needed because the checks below
        // build strings from path, which must not be null.
        if (c.path == nullptr) {
            EXPECT_TRUE(raises(c.code, [&] { fullPathName(disk, c.name); }));
            continue;
        }
        const FullPathName full = fullPathName(disk, c.name);
        EXPECT_EQ(full.path, c.path);
        // The expected kind is worked out from the path: a colon at index 4 means a device. LPT1:
        // has it there, while in C:\WTOOLS the first colon is at index 1. Only the first five
        // characters are searched.
        EXPECT_EQ(full.kind == FullPathName::Kind::device,
                  std::string_view(c.path).substr(0, 5).find(':') == 4);
    }
}

TEST(FullPath, AsksTheCurrentDriveOnlyWhenNoneIsWritten) {
    MemoryDisk disk;
    // D: gets both a folder and the role of current drive, so a result that simply assumed C:
    // would be wrong.
    disk.setCurrentFolder('D', "DATA");
    disk.setCurrentDrive('D');
    EXPECT_EQ(fullPathName(disk, "index.htm").path, "D:\\DATA\\INDEX.HTM");
    // One question is enough: the drive is asked for once and its folder then completes the path.
    EXPECT_EQ(disk.count(DiskCall::currentDrive), 1);

    // Clears the record, so the zeros below belong to the second name alone.
    disk.forgetCalls();
    EXPECT_EQ(fullPathName(disk, "c:\\index.htm").path, "C:\\INDEX.HTM");
    EXPECT_EQ(disk.count(DiskCall::currentDrive), 0);
    // The separator after the drive makes the name absolute, so the current folder is not asked
    // for either.
    EXPECT_EQ(disk.count(DiskCall::currentFolder), 0);
}

}  // namespace
}  // namespace velmor
