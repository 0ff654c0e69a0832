// The hint of an unknown key's failure text: the label it was most likely
// meant to be, found from what the reader knows (the class read and the key),
// never from the text, which a key can make say anything. It is added once,
// when the error is raised: msglib.Error keeps the text it is given, so that
// a copy or a pickle of it says the same.
//
// The label is found as Python's difflib.get_close_matches(key, labels, n=1,
// cutoff=0.6) finds it, written out here rather than called: the hint then
// runs no Python code, needs no import (so it is the same while Python
// ends, when imports are refused), and costs the module's import nothing.
// The tests compare it with difflib's own answer.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "MsgJsonText.h"
#include "MsgPyObjects.h"

namespace msgpy {
namespace {

// difflib.SequenceMatcher(None, label, key), the key fixed and the labels
// taken in turn; elements are code points (labels are ASCII).
class KeyMatcher {
public:
    explicit KeyMatcher(std::u32string key) : m_key(std::move(key)) {
        for (std::size_t j = 0; j < m_key.size(); ++j) {
            m_where[m_key[j]].push_back(static_cast<int>(j));
            ++m_counts[m_key[j]];
        }
        // difflib's autojunk: in a key of 200 elements or more, an element
        // that stands in more than 1% of it, plus one, starts no match of
        // its own, though matches grow over it.
        if (m_key.size() >= 200) {
            const std::size_t most = m_key.size() / 100 + 1;
            std::erase_if(m_where, [most](const auto &entry) { return entry.second.size() > most; });
        }
    }

    // The ratio of label to the key when difflib's three ratios, each
    // bounding the next, all reach cutoff; -1 when one does not.
    double Ratio(const char *label, double cutoff) {
        m_label.assign(label, label + std::strlen(label));
        const std::size_t total = m_label.size() + m_key.size();
        if (Of(std::min(m_label.size(), m_key.size()), total) < cutoff) return -1; // real_quick_ratio
        if (Of(CommonElements(), total) < cutoff) return -1;                       // quick_ratio
        const double ratio = Of(MatchedElements(), total);                         // ratio
        return ratio >= cutoff ? ratio : -1;
    }

private:
    static double Of(std::size_t matches, std::size_t total) {
        return total ? 2.0 * static_cast<double>(matches) / static_cast<double>(total) : 1.0;
    }

    // How many elements the label and the key have in common, each counted
    // as often as both have it.
    std::size_t CommonElements() const {
        std::unordered_map<char32_t, std::size_t> used;
        std::size_t matches = 0;
        for (const char32_t c : m_label) {
            const auto count = m_counts.find(c);
            if (count != m_counts.end() && used[c]++ < count->second) ++matches;
        }
        return matches;
    }

    // The sum of difflib's matching blocks: the longest match, then the
    // same on each side of it, in turn.
    std::size_t MatchedElements() {
        struct Range {
            int alo, ahi, blo, bhi;
        };
        std::vector<Range> queue{{0, static_cast<int>(m_label.size()), 0, static_cast<int>(m_key.size())}};
        std::size_t matched = 0;
        while (!queue.empty()) {
            const Range r = queue.back();
            queue.pop_back();
            int i = 0, j = 0;
            const int k = LongestMatch(r.alo, r.ahi, r.blo, r.bhi, &i, &j);
            if (!k) continue;
            matched += static_cast<std::size_t>(k);
            if (r.alo < i && r.blo < j) queue.push_back({r.alo, i, r.blo, j});
            if (i + k < r.ahi && j + k < r.bhi) queue.push_back({i + k, r.ahi, j + k, r.bhi});
        }
        return matched;
    }

    // difflib's find_longest_match(alo, ahi, blo, bhi): the earliest of the
    // longest matches that start on an element that is not popular, grown
    // by equal elements on each side; its length, its start in *i and *j.
    int LongestMatch(int alo, int ahi, int blo, int bhi, int *besti, int *bestj) {
        *besti = alo;
        *bestj = blo;
        int bestSize = 0;
        // The lengths of the matches that end at each element of the key,
        // for the previous element of the label and this one (shifted by
        // one, so that [0] is the length before the key's first element).
        m_before.assign(m_key.size() + 1, 0);
        m_now.assign(m_key.size() + 1, 0);
        m_touchedBefore.clear();
        for (int i = alo; i < ahi; ++i) {
            m_touchedNow.clear();
            const auto where = m_where.find(m_label[static_cast<std::size_t>(i)]);
            if (where != m_where.end()) {
                for (const int j : where->second) {
                    if (j < blo) continue;
                    if (j >= bhi) break;
                    const int k = m_now[static_cast<std::size_t>(j) + 1] = m_before[static_cast<std::size_t>(j)] + 1;
                    m_touchedNow.push_back(j + 1);
                    if (k > bestSize) {
                        *besti = i - k + 1;
                        *bestj = j - k + 1;
                        bestSize = k;
                    }
                }
            }
            for (const int t : m_touchedBefore) m_before[static_cast<std::size_t>(t)] = 0;
            std::swap(m_before, m_now);
            std::swap(m_touchedBefore, m_touchedNow);
        }
        auto a = [this](int at) { return m_label[static_cast<std::size_t>(at)]; };
        auto b = [this](int at) { return m_key[static_cast<std::size_t>(at)]; };
        while (*besti > alo && *bestj > blo && a(*besti - 1) == b(*bestj - 1)) {
            --*besti;
            --*bestj;
            ++bestSize;
        }
        while (*besti + bestSize < ahi && *bestj + bestSize < bhi && a(*besti + bestSize) == b(*bestj + bestSize))
            ++bestSize;
        return bestSize;
    }

    std::u32string m_key;
    // Where each element of the key stands (popular ones left out), and how
    // often.
    std::unordered_map<char32_t, std::vector<int>> m_where;
    std::unordered_map<char32_t, std::size_t> m_counts;
    std::u32string m_label;
    std::vector<int> m_before, m_now, m_touchedBefore, m_touchedNow;
};

} // namespace

std::string UnknownKeyHint(const MsgClassInfo &owner, const char *key, std::size_t size) noexcept {
    // The hint is a help: when it cannot be made, the text goes without it.
    // The key's code points are those of the str that it reads as.
    PyObject *text = PyUnicode_DecodeUTF8(key, static_cast<Py_ssize_t>(size), "surrogateescape");
    if (!text) {
        PyErr_Clear();
        return std::string();
    }
    try {
        std::u32string points(static_cast<std::size_t>(PyUnicode_GET_LENGTH(text)), U'\0');
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i] = PyUnicode_READ_CHAR(text, static_cast<Py_ssize_t>(i));
        Py_CLEAR(text);
        KeyMatcher matcher(std::move(points));
        // The highest ratio; between equal ones, the label that sorts last.
        const char *best = nullptr;
        double bestRatio = -1;
        for (int i = 0; i < owner.fieldCount; ++i) {
            const double ratio = matcher.Ratio(owner.labels[i], 0.6);
            if (ratio >= 0 && (ratio > bestRatio || (ratio == bestRatio && std::strcmp(owner.labels[i], best) > 0))) {
                best = owner.labels[i];
                bestRatio = ratio;
            }
        }
        return best ? std::string(" (did you mean \"") + best + "\"?)" : std::string();
    } catch (...) {
        Py_XDECREF(text);
        return std::string();
    }
}

bool ShowStr(PyObject *value, std::string *shown) noexcept {
    constexpr Py_ssize_t kLongest = 32;
    const Py_ssize_t length = PyUnicode_GET_LENGTH(value);
    // An exact str's repr, whatever class the value is: a subclass's may say
    // anything, or run code.
    PyObject *head = PyUnicode_Substring(value, 0, std::min(length, kLongest));
    PyObject *repr = head ? PyUnicode_Type.tp_repr(head) : nullptr;
    Py_XDECREF(head);
    Py_ssize_t size = 0;
    const char *text = repr ? PyUnicode_AsUTF8AndSize(repr, &size) : nullptr;
    bool done = false;
    try {
        if (text && size >= 2) {
            shown->assign(text + 1, static_cast<std::size_t>(size - 2)); // within its quotes
            if (length > kLongest) *shown += "...";
            done = true;
        }
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    }
    Py_XDECREF(repr);
    return done;
}

PyObject *ReadFailureText(CMsgBase &object, const MsgClassInfo &root) noexcept {
    const char *text = MsgCatalogAccess::LastError(object).ToStr();
    const msgjson::UnknownKey unknown = msgjson::LastUnknownKey();
    if (unknown.owner) {
        // The reader's text begins "<root>: unknown key "<shown>" in <owner>",
        // the key's bytes shown as ASCII: it shows here as from_dict shows a
        // key, and the hint follows it.
        char shown[40];
        msgjson::ShowText(shown, unknown.key, unknown.size);
        PyObject *key = PyUnicode_DecodeUTF8(unknown.key, static_cast<Py_ssize_t>(unknown.size), "surrogateescape");
        try {
            const std::string head =
                std::string(root.name) + ": unknown key \"" + shown + "\" in " + unknown.owner->name;
            std::string keyShown;
            if (key && ShowStr(key, &keyShown) && std::strncmp(text, head.c_str(), head.size()) == 0) {
                Py_CLEAR(key);
                const std::string full =
                    std::string(root.name) + ": unknown key \"" + keyShown + "\" in " + unknown.owner->name +
                    (unknown.whole ? UnknownKeyHint(*unknown.owner, unknown.key, unknown.size) : std::string()) +
                    (text + head.size());
                return TextToStr(full.c_str(), full.size());
            }
        } catch (...) {
            // No memory for the key's text or the hint: the text as it is.
        }
        Py_XDECREF(key);
        PyErr_Clear();
    }
    return TextToStr(text, std::strlen(text));
}

void RaiseReadError(int code, CMsgBase &object, const MsgClassInfo &root) noexcept {
    if (code == kMsgJsonOutOfMemory) {
        PyErr_NoMemory();
        return;
    }
    PyObject *text = ReadFailureText(object, root);
    if (!text) return;
    PyObject *error = PyObject_CallFunction(ErrorType(), "iO", code, text);
    Py_DECREF(text);
    if (!error) return;
    PyErr_SetObject(ErrorType(), error);
    Py_DECREF(error);
}

} // namespace msgpy
