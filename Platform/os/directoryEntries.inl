// How both backends hand a folder's entries to a visitor: in one order on every
// disk, names with their letter case folded first, then as written.

namespace os::detail {

struct DirectoryEntry
{
    std::string name;
    bool isDirectory;
    bool isLink;
};

inline std::string folded(const std::string& name)
{
    std::string result(name);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

inline void visitInNameOrder(std::vector<DirectoryEntry>& found, DirectoryVisitor visit, void* user)
{
    std::sort(found.begin(), found.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        const std::string foldedA = folded(a.name);
        const std::string foldedB = folded(b.name);
        return foldedA != foldedB ? foldedA < foldedB : a.name < b.name;
    });
    for (const DirectoryEntry& entry : found)
        visit(entry.name.c_str(), entry.isDirectory, entry.isLink, user);
}

} // namespace os::detail
