// A machine and a settings store in a temporary file for the window tests.
#pragma once

#include "Machine.h"
#include "System_Settings.h"
#include "Temp_Dir.h"
#include "Virtual_Clock.h"

#include <filesystem>
#include <string>

#include <unistd.h>

struct TViewFixture {
  explicit TViewFixture(const char* ramSize = "64KB", const char* name = "tess_view_test.xml") : file(dir / name) {
    settings = std::make_unique<TSystemSettings>(file);
    settings->setReadOnly(true);
    settings->writeString("Memory", "RamSize", ramSize);
    machine.configure(*settings);
  }
  TTempDir dir{"tess-view"};
  std::filesystem::path file;
  std::unique_ptr<TSystemSettings> settings;
  TVirtualClock clock;
  TMachine machine{clock};
};
