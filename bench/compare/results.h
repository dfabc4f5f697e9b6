// The figures of one run, by name ("write.raw.median_ns"), as children hand them to the parent.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace compare {

class Results {
public:
    void set(const std::string& key, double value);
    void note(const std::string& key, const std::string& text);  // a text: a version, why a row failed
    std::optional<double> number(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    void merge(const Results& other);
    // Whether any figure is missing for a reason noted under "<key>.error".
    bool anyFailed() const;

    // One "key<TAB>value" line each; what save writes, Load reads.
    bool save(const std::string& path) const;
    static Results Load(const std::string& path);

private:
    std::map<std::string, std::string> values_;
};

}  // namespace compare
