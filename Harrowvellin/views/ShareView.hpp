#pragma once
// The window "Share your report": what a share would send, the link's lifetime, the statistics
// tick box, then the links. A view over the model's share members (through ShareBinding); its
// only own state is the three disclosure flags.
#include <QWidget>
#include <vector>

#include "Harrowvellin/views/ShareScreen.hpp"
#include "Harrowvellin/views/ViewKit.hpp"

class QComboBox;
class QCheckBox;
class QPushButton;
class QGridLayout;
class QVBoxLayout;

namespace hvl {

// What the share window reads of the model and the actions it calls.
class ShareBinding {
public:
    virtual ~ShareBinding() = default;
    virtual ShareScreen::Inputs inputs() const = 0;
    // Sets the model's retention and prepares a new payload for it.
    virtual void chooseRetention(std::int64_t days) = 0;
    virtual void setTicked(bool ticked) = 0;
    virtual void confirm() = 0;
    // Sets the share phase back to idle.
    virtual void dismiss() = 0;
};

class ShareView : public QWidget {
    Q_OBJECT
public:
    explicit ShareView(ShareBinding& binding, QWidget* parent = nullptr);

    // Reads the model again and updates the window in place.
    void refresh();
    // Collapses the three disclosures (the view is made anew).
    void resetFlags();

    const ShareScreen::Model& screen() const { return model_; }
    ShareScreen::Flags flags() const { return flags_; }

    // For tests and automation.
    QComboBox* retentionPicker() const { return retention_; }
    QCheckBox* statsTick() const { return tick_; }
    QPushButton* shareButton() const { return share_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* closeButton() const { return close_; }
    ui::Disclosure* jsonDisclosure() const { return json_; }
    ui::Disclosure* helpDisclosure() const { return help_; }
    ui::Disclosure* statsDisclosure() const { return statsDisc_; }
    const std::vector<ui::LinkRow*>& linkRows() const { return links_; }

private:
    void dismiss();
    void buildReady();
    void fillReady();

    ShareBinding& binding_;
    ShareScreen::Flags flags_;
    ShareScreen::Model model_;

    ui::Header* header_;
    QWidget* spinner_;
    QWidget* ready_;
    QGridLayout* grid_ = nullptr;
    std::vector<ShareSummary::Row> shownRows_;
    ui::PlainLabel* payload_ = nullptr;
    ui::Disclosure* json_ = nullptr;
    QComboBox* retention_ = nullptr;
    ui::Disclosure* help_ = nullptr;
    QWidget* statsBlock_ = nullptr;
    QCheckBox* tick_ = nullptr;
    ui::PlainLabel* tickLabel_ = nullptr;
    ui::Disclosure* statsDisc_ = nullptr;
    ui::PlainLabel* statsText_ = nullptr;
    QVBoxLayout* statsHelp_ = nullptr;
    ui::PlainLabel* unavailable_ = nullptr;
    ui::PlainLabel* dropped_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* share_ = nullptr;
    std::vector<ui::LinkRow*> links_;
    ui::PlainLabel* statsResult_;
    QWidget* closeRow_;
    QPushButton* close_;
};

}  // namespace hvl
