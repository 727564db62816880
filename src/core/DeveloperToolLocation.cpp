/*
 * Holds the fixed table of tool folders a scan can offer, and a short list of folders that are no
 * longer offered as a whole. Both are function-local statics, built on the first call and handed
 * out by const reference, so callers share one unchanging copy. The rows are plain data: nothing
 * here looks at the disk or checks that a path exists. Their text fields are views of string
 * literals, which live as long as the program, so a copied row stays valid.
 */
#include "core/DeveloperToolLocation.h"

namespace dravik {

// No row lies inside another: the two Cargo folders are siblings, and so are the three below
// .cache/huggingface. Keep it that way, or a folder would be offered a second time through its
// parent.
const std::array<DeveloperToolLocation, 16>& DeveloperToolLocation::all() {
    using S = SafetyLevel;
    // The size is fixed at 16 here and in the header. A seventeenth row would not compile, while a
    // missing one would leave a value-initialised entry with an empty path at the end, so change
    // the count together with the rows. Where itemsInside is true, the texts speak of one entry,
    // such as one project or one iOS version, because each entry is offered on its own.
    static const std::array<DeveloperToolLocation, 16> kAll{{
        {"Library/Developer/Xcode/DerivedData", "Xcode build data", "Xcode", true, S::safe,
         "Xcode build products and indexes for one project. Xcode recreates them on the next build.",
         "The next build of this project starts from scratch and indexing runs again."},
        {"Library/Developer/CoreSimulator/Caches", "Simulator caches", "Xcode", false, S::safe,
         "Simulator caches that Xcode rebuilds when a simulator boots.",
         "The next simulator launch may take a little longer."},
        {"Library/Developer/Xcode/iOS DeviceSupport", "iOS device symbols", "Xcode", true, S::review,
         "Debug symbols Xcode copied from a device running this iOS version.",
         "Xcode copies them again the next time you debug on a device with this version, which can take several "
         "minutes."},
        {"Library/Developer/Xcode/watchOS DeviceSupport", "watchOS device symbols", "Xcode", true, S::review,
         "Debug symbols Xcode copied from a watch running this watchOS version.",
         "Xcode copies them again the next time you debug on a watch with this version."},
        {".gradle/caches", "Gradle caches", "Gradle", false, S::safe,
         "Downloaded dependencies and build caches that Gradle fetches again when needed.",
         "The next Gradle build downloads dependencies again."},
        {".npm/_cacache", "npm cache", "npm", false, S::safe,
         "npm's download cache. Installed projects keep their own node_modules.",
         "The next npm install downloads packages again."},
        {".cargo/registry/cache", "Cargo downloaded crates", "Cargo", false, S::safe,
         "Crate archives Cargo downloaded. Cargo fetches them again when a build needs them.",
         "The next Rust build downloads crates again."},
        {".cargo/registry/src", "Cargo crate sources", "Cargo", false, S::safe,
         "Unpacked crate sources Cargo extracts again from its download cache.",
         "The next Rust build unpacks or downloads crates again."},
        {".cache/pip", "pip cache", "pip", false, S::safe, "pip's download and wheel cache.",
         "The next pip install downloads packages again."},
        {".cache/uv", "uv cache", "uv", false, S::safe, "uv's package cache.",
         "The next uv install downloads packages again. Existing virtual environments that link into this cache "
         "may need to be recreated."},
        {".bun/install/cache", "Bun cache", "Bun", false, S::safe, "Bun's package download cache.",
         "The next bun install downloads packages again."},
        {".cache/huggingface/hub", "Hugging Face models", "Hugging Face", false, S::review,
         "Models and datasets downloaded from the Hugging Face Hub. Your Hugging Face login and settings stay in "
         "place.",
         "Anything that uses these models downloads them again, which can be many gigabytes."},
        {".cache/huggingface/datasets", "Hugging Face datasets", "Hugging Face", false, S::review,
         "Datasets the Hugging Face datasets library downloaded and prepared.",
         "The next time you load one of these datasets, it is downloaded and prepared again."},
        {".cache/huggingface/xet", "Hugging Face download cache", "Hugging Face", false, S::review,
         "Chunks Hugging Face keeps to speed up repeat downloads.",
         "Later model and dataset downloads may take longer until this cache fills again."},
        {".tart/cache", "Tart VM images", "Tart", false, S::review,
         "Virtual machine images Tart downloaded. Your Tart VMs live separately and are not touched.",
         "Creating a VM from one of these images downloads it again."},
        {".m2/repository", "Maven repository", "Maven", false, S::review,
         "Maven's local repository of downloaded dependencies.",
         "The next Maven build downloads dependencies again. Artifacts you installed locally with mvn install are "
         "removed too."},
    }};
    return kAll;
}

// The one path is the parent of the hub, datasets and xet rows in all(). Since it has no row of
// its own there, a recovered copy of the whole folder could not be matched against all() alone.
const std::array<std::string_view, 1>& DeveloperToolLocation::retiredWholeFolderPaths() {
    static const std::array<std::string_view, 1> kRetired{".cache/huggingface"};
    return kRetired;
}

}  // namespace dravik
