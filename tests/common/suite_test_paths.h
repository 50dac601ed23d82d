#pragma once
// The folders and programs of this build tree that tests and benchmarks open.
// Their values are compiled once, into a source CMake generates: a source
// that held this clone's folder itself could not be served by ccache to a
// clone in another folder.
#include <string>

namespace suite_paths {

std::string binDir();         // the built programs, with Language/ and Template/
std::string languageDir();    // the built language modules
std::string emptyLibrary();   // the empty standards library that ships
std::string resourceDir();    // resources/res of the sources
std::string templateDir();    // resources/Template of the sources
std::string fixtureDir();     // the workbook fixtures of the sources
std::string nivoraLibrary();  // the built shared library, or "" without it
std::string glosssim();       // the built simulator, or "" without it
std::string wizardScreenshotDir();
std::string standardsScreenshotDir();

}  // namespace suite_paths
