/*
 * Stands in for the model behind the Clean page in tests. Queries return public fields that a test
 * sets beforehand, while actions append a short text to calls, so a test can check which actions
 * ran and in what order. An action never changes the fields that the queries answer from, so a
 * test must set any follow-up state itself.
 */
#pragma once

#include <string>
#include <vector>

#include "screens/clean/CleanPort.h"

namespace dravik::test {

// A Clean page port that answers from fields and records every call.
class RecordingCleanPort final : public CleanPort {
public:
    CleanPageInputs inputs;
    CleanupListBarInputs bar;
    bool needsRefresh = false;
    bool volumeReadable = true;
    std::vector<ScanCandidate> selected;
    std::vector<std::string> calls;
    // The list from the latest selectEligibleCandidates or setSelection call. Each of them
    // overwrites it, so read it before the next one.
    std::vector<ScanCandidate> lastList;

    CleanPageInputs pageInputs() const override { return inputs; }
    // Ignores its argument and gives the same answer for both values.
    CleanupListBarInputs barInputs(bool) const override { return bar; }
    bool needsCleanupResultsRefresh() const override { return needsRefresh; }
    bool validateSelectedVolumeForRead() override {
        // Recorded even when the answer is false, so a test can tell a refused check from one that
        // was never made.
        calls.push_back("validate");
        return volumeReadable;
    }
    void beginManualScan() override { calls.push_back("beginScan(manual, false, false)"); }
    void setSection(AppSection section) override { calls.push_back("section=" + std::string(rawValue(section))); }
    void setHistorySurface(HistorySurface surface) override {
        calls.push_back("surface=" + std::string(rawValue(surface)));
    }
    void showCleanupHistory() override { calls.push_back("showCleanupHistory"); }
    void selectEligibleCandidates(const std::vector<ScanCandidate>& list) override {
        lastList = list;
        calls.push_back("selectEligible");
    }
    void setSelection(const std::vector<ScanCandidate>& list, bool on) override {
        lastList = list;
        // Only the direction goes into calls; the candidates themselves are in lastList.
        calls.push_back(on ? "select" : "deselect");
    }
    void toggleSelection(const ScanCandidate& c) override { calls.push_back("toggle " + c.displayName); }
    void inspect(const Uuid&) override { calls.push_back("inspect"); }
    void prepareCleanupPlan() override { calls.push_back("prepareCleanupPlan"); }
    void refreshCleanupResultsIfNeeded() override { calls.push_back("refresh"); }
    std::vector<ScanCandidate> selectedCandidates() const override { return selected; }
};

}  // namespace dravik::test
