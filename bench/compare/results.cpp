/*
 * Keeps figures and notes together as text in one map sorted by key, where a later value replaces
 * an earlier one. A number is parsed back only when asked for, so the file between save and Load
 * needs no types.
 */
#include "results.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace compare {

void Results::set(const std::string& key, double value) {
    char text[64];
    // 17 significant digits bring a double back exactly.
    std::snprintf(text, sizeof text, "%.17g", value);
    values_[key] = text;
}

void Results::note(const std::string& key, const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        // A tab or line break would upset the one-line format of save.
        if (c == '\n' || c == '\t') c = ' ';
    }
    values_[key] = line;
}

std::optional<double> Results::number(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(it->second.c_str(), &end);
    // The whole text must be a number: "6.1" passes, while "6.1.0" stops at the second dot and
    // gives none.
    if (end == it->second.c_str() || *end != 0) return std::nullopt;
    return value;
}

std::optional<std::string> Results::text(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void Results::merge(const Results& other) {
    for (const auto& [key, value] : other.values_) values_[key] = value;
}

bool Results::anyFailed() const {
    const std::string suffix = ".error";
    for (const auto& entry : values_) {
        const std::string& key = entry.first;
        // The size is checked first because the unsigned subtraction would wrap on a shorter key.
        if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

bool Results::save(const std::string& path) const {
    std::ofstream out(path, std::ios::trunc);
    for (const auto& [key, value] : values_) out << key << '\t' << value << '\n';
    // Flushing first lets a failed write show in the result.
    return static_cast<bool>(out.flush());
}

Results Results::Load(const std::string& path) {
    Results results;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A file that cannot be opened gives no lines, hence empty results.
        const auto tab = line.find('\t');
        if (tab != std::string::npos) results.values_[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return results;
}

}  // namespace compare
