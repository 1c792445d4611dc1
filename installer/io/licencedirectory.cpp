/*
 * Lists one directory level without descending, and keeps a name when its entry is a regular file
 * by the listing or, failing that, by its status.
 */
#include "licencedirectory.h"

#include <dirent.h>
#include <sys/stat.h>

std::vector<std::string> regularFileNames(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = readdir(listing)) {
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the type out of the listing.
            struct stat status
            {
            };
            const std::string path = directory + '/' + entry->d_name;
            // lstat does not follow a symbolic link, so a link is left out here just as DT_LNK
            // leaves it out above.
            regular = lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        }
        if (regular)
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    return names;
}
