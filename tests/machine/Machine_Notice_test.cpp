// The texts the program tells the user with: what they name, and when an
// image's size is worth a word.
#include "Machine_Notice.h"

#include "System_Fdc.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

// The size needed is always two sides times tracks, sectors and sector bytes. 2*80*9*512 = 737280,
// so a one-sided geometry accepts a 737280-byte image and reports a 368640-byte one. 2*80*18*512 =
// 1474560 and 2*40*8*128 = 81920. Only an exact match is silent, and even one byte over is
// reported.
TEST(MachineNotice, AnImageIsTheWrongSizeExactlyWhenItIsNotWhatItsGeometryReads) {
  const struct {
    TFloppyGeometry geometry;
    uint64_t size;
    const char* said;  // nullptr: nothing to say
  } cases[] = {
      {{2, 80, 9, 512}, 737280, nullptr},
      // Every track has room for two sides, also on a one-sided drive.
      {{1, 80, 9, 512}, 737280, nullptr},
      {{1, 80, 9, 512},
       368640,
       "Laufwerk 1: a.img hat 368640 Bytes, die Geometrie (1 Seite, 80 Spuren, 9 Sektoren à 512 Bytes) braucht 737280 "
       "Bytes"},
      {{2, 80, 18, 512},
       737280,
       "Laufwerk 1: a.img hat 737280 Bytes, die Geometrie (2 Seiten, 80 Spuren, 18 Sektoren à 512 Bytes) braucht "
       "1474560 Bytes"},
      {{2, 40, 8, 128},
       0,
       "Laufwerk 1: a.img hat 0 Bytes, die Geometrie (2 Seiten, 40 Spuren, 8 Sektoren à 128 Bytes) braucht 81920 "
       "Bytes"},
      {{2, 80, 9, 512},
       737281,
       "Laufwerk 1: a.img hat 737281 Bytes, die Geometrie (2 Seiten, 80 Spuren, 9 Sektoren à 512 Bytes) braucht 737280 "
       "Bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The drive number goes into the text as given, so drive 1 reads "Laufwerk 1".
    const std::optional<std::string> said = notice::imageSize(1, "a.img", c.size, c.geometry);
    EXPECT_EQ(said.has_value(), c.said != nullptr);
    if (said && c.said) {
      EXPECT_EQ(*said, c.said);
    }
  }
}

// This overload takes the size from the file itself. A 512-byte file is reported under the default
// geometry. An empty path, a missing file and a directory all give no text.
TEST(MachineNotice, TheSizeOfAFileOnDiskIsItsSizeAndNoFileIsNothingToSay) {
  const TTempDir dir("tess-notice");
  const std::string small = dir.write("small.img", std::string(512, '\xE5'));
  EXPECT_TRUE(notice::imageSize(0, small, TFloppyGeometry{}));
  EXPECT_FALSE(notice::imageSize(0, "", TFloppyGeometry{}));
  EXPECT_FALSE(notice::imageSize(0, (dir / "gone.img").string(), TFloppyGeometry{}));
  EXPECT_FALSE(notice::imageSize(0, dir.path().string(), TFloppyGeometry{})) << "a directory is said elsewhere";
}

TEST(MachineNotice, WhatALoadCoveredIsWhatTheRamTook) {
  // Only the file name is shown, with the range from 00000 to the byte count minus one in five hex
  // digits. Whatever exceeds the RAM is counted separately: 10010H-10000H = 16 bytes. Zero bytes
  // reads "keine Daten".
  EXPECT_EQ(notice::loadedBinary("/x/prog.bin", 0x400, 0x10000),
            "Geladen: prog.bin nach 00000-003FF physisch (1024 Bytes), Boot-ROM aus");
  EXPECT_EQ(notice::loadedBinary("prog.bin", 0x10010, 0x10000),
            "Geladen: prog.bin nach 00000-0FFFF physisch (65536 Bytes), 16 Bytes passten nicht ins RAM, Boot-ROM aus");
  EXPECT_EQ(notice::loadedBinary("empty.bin", 0, 0x10000), "Geladen: empty.bin nach keine Daten, Boot-ROM aus");
}

TEST(MachineNotice, TheOtherTextsNameTheirFile) {
  EXPECT_EQ(notice::missingRom("/r/monitor.rom"), "ROM-Image nicht gefunden, Einstellung geleert: /r/monitor.rom");
  EXPECT_EQ(notice::missingDiskImage(1, "/d/cpm.img"),
            "Disketten-Image für Laufwerk 1 nicht gefunden, Einstellung geleert: /d/cpm.img");
  EXPECT_EQ(notice::savedState("/s/a.tss", 123), "Zustand gespeichert: /s/a.tss (123 Bytes)");
  // The PC is printed as four hex digits, so 173H shows as 0173.
  EXPECT_EQ(notice::loadedState("/s/a.tss", 0x173), "Zustand geladen: /s/a.tss, PC = 0173");
  // The size again counts two sides: 2*40*8*128 = 81920, although the geometry says one side.
  EXPECT_EQ(notice::newImage("/d/new.img", {1, 40, 8, 128}),
            "Neues Disketten-Image: /d/new.img (81920 Bytes, 1 Seite, 40 Spuren, 8 Sektoren à 128 Bytes)");
  EXPECT_EQ(notice::notWhileRunning("Disketten Laufwerke"),
            "Nicht während des Laufs: Disketten Laufwerke – erst Stop (F5)");
}
