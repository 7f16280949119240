/*
 * Checks how the imaging library carried inside the executable is written to a folder as
 * KorvaneGraph.dll, checked and turned into a working object. Each deployment test starts with a
 * temporary folder, puts some state of the copy there, calls DeployComponent and then looks at
 * both results: the returned object and the bytes left on disk. The last test goes one level down,
 * to the module loader that takes a check as a callback.
 */
#include "app/component_deployment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/checksum.h"
#include "platform/module.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

using testing::Bytes;
using testing::Slurp;
using testing::Spit;

// Makes an owned copy of the embedded bytes, so that a test can compare it with a file's content
// or change a byte of it.
Bytes Embedded() {
    const auto bytes = EmbeddedComponent().bytes;
    return Bytes(bytes.begin(), bytes.end());
}

// The module file of the build is the reference: an embedded copy that lags behind it fails here.
TEST(Deployment, EmbeddedLibraryAndItsChecksumMatchTheBuild) {
    EXPECT_EQ(Embedded(), Slurp(KORVANE_GRAPH_MODULE));
    EXPECT_EQ(EmbeddedComponent().checksum, FileChecksum(EmbeddedComponent().bytes));
}

TEST(Deployment, FirstStartWritesTheCopyAndMakesAWorkingObject) {
    testing::TempFolder temp;
    auto component = DeployComponent(EmbeddedComponent(), temp.Folder());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(Slurp(temp.Folder() + "KorvaneGraph.dll"), Embedded());
    // Width and height differ, so a component that mixed them up would not answer 8.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::white);
    const std::string png = temp.Folder() + "p.png";
    image.save(QString::fromStdString(png));
    EXPECT_TRUE(component->object().LoadBitmap(png).ok());
    EXPECT_EQ(component->object().Width(), 8);
}

TEST(Deployment, GoodCopyIsKeptOtherCopiesAreReplaced) {
    testing::TempFolder temp;
    const std::string copy = temp.Folder() + "KorvaneGraph.dll";
    ASSERT_NE(DeployComponent(EmbeddedComponent(), temp.Folder()), nullptr);
    // Dated a day back, because a rewrite would give the file a present time and so show up in the
    // comparison below.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(copy, old);
    ASSERT_NE(DeployComponent(EmbeddedComponent(), temp.Folder()), nullptr);
    EXPECT_EQ(std::filesystem::last_write_time(copy), old) << "a good copy is used unchanged";

    // A byte of the first word changes no checksum: the copy is forged all the same.
    Bytes forged = Embedded();
    forged[0] ^= 0x01;
    // Guards the test itself: with equal length and equal checksum, the replacement below can only
    // come from a comparison that goes beyond the checksum.
    ASSERT_EQ(FileChecksum(forged), EmbeddedComponent().checksum);
    for (const Bytes& bad : {forged, Bytes{'M', 'Z', 0, 0, 1}}) {
        Spit(copy, bad);
        ASSERT_NE(DeployComponent(EmbeddedComponent(), temp.Folder()), nullptr);
        EXPECT_EQ(Slurp(copy), Embedded());
    }
}

TEST(Deployment, UnusableComponentOrFolderEndsWithTheCopyGone) {
    testing::TempFolder temp;
    const Bytes broken = Slurp(KORVANE_BROKEN_MODULE);
    // The checksum is taken from the broken module's own bytes, so it matches and the failure
    // comes later, when the module makes no object.
    const EmbeddedLibrary library{broken, FileChecksum(broken)};
    EXPECT_EQ(DeployComponent(library, temp.Folder()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(temp.Folder() + "KorvaneGraph.dll"));

    // Eight bytes that are no library at all, again with a matching checksum: here loading itself
    // fails, and the copy must go just the same.
    const Bytes garbage = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(DeployComponent({garbage, FileChecksum(garbage)}, temp.Folder()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(temp.Folder() + "KorvaneGraph.dll"));

    // The reason is an optional last argument; the calls above do without it.
    std::string why;
    EXPECT_EQ(DeployComponent(library, temp.Folder(), &why), nullptr);
    EXPECT_EQ(why, "cannot load the imaging library: the imaging library made no object");

    // Without a folder for the copy the component is made all the same: it never runs from there.
    EXPECT_NE(DeployComponent(EmbeddedComponent(), std::nullopt), nullptr);
    EXPECT_NE(DeployComponent(EmbeddedComponent(), temp.Folder() + "missing/"), nullptr);
}

TEST(Deployment, WhatRunsIsTheExecutablesOwnLibraryWhateverTheFolderHolds) {
    // Another user who can write in the folder swaps the copy for a library of theirs: it is
    // replaced, and even a copy swapped in after the check is never what runs.
    testing::TempFolder temp;
    const std::string copy = temp.Folder() + "KorvaneGraph.dll";
    ASSERT_TRUE(std::filesystem::copy_file(KORVANE_BROKEN_MODULE, copy));
    auto component = DeployComponent(EmbeddedComponent(), temp.Folder());
    ASSERT_NE(component, nullptr);
    // copy_file without options fails when its target exists, so the copy has to be removed first.
    // The first component is still alive meanwhile.
    std::filesystem::remove(copy);
    ASSERT_TRUE(std::filesystem::copy_file(KORVANE_BROKEN_MODULE, copy));
    auto second = DeployComponent(EmbeddedComponent(), temp.Folder());
    ASSERT_NE(second, nullptr) << "the broken module in the folder would make no object";
    EXPECT_EQ(Slurp(copy), Embedded());
}

TEST(Deployment, ACopyIsLoadedOnlyWhenItsBytesPassTheCheck) {
    std::string why;
    // Refuses whatever bytes it is given, so a sound module must still come back as null, with the
    // reason in why.
    const auto refuse = [](std::span<const std::uint8_t>) { return false; };
    EXPECT_EQ(platform::LoadCheckedModule(KORVANE_GRAPH_MODULE, refuse, why), nullptr);
    EXPECT_EQ(why, "the library's file is not the one expected");
    // Filled by the callback below, to show that the check is handed the whole file and not a part
    // of it.
    Bytes seen;
    const auto accept = [&seen](std::span<const std::uint8_t> bytes) {
        seen.assign(bytes.begin(), bytes.end());
        return true;
    };
    const auto module = platform::LoadCheckedModule(KORVANE_GRAPH_MODULE, accept, why);
    ASSERT_NE(module, nullptr) << why;
    EXPECT_NE(module->Symbol("KorvaneCreateGflAx"), nullptr);
    EXPECT_EQ(seen, Embedded()) << "the check sees the file's bytes";
    // With a check that accepts everything, the null can only come from the file not being there.
    EXPECT_EQ(platform::LoadCheckedModule(KORVANE_GRAPH_MODULE + std::string(".gone"), accept, why),
              nullptr);
}

}  // namespace
}  // namespace korvane
