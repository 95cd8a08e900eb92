#pragma once

// Every prompt, choice and open-file dialog of a test answered through the dialog seam, and
// what was asked kept; while it lives. Queued dialog drivers go with it.
#include "app/Dialogs.h"

#include <QString>
#include <optional>
#include <vector>

class DialogAnswers {
public:
    DialogAnswers() {
        kestrix::dialogs::setPromptHandler([this](const kestrix::dialogs::Prompt& p) {
            prompts.push_back(p);
            if (queued.empty())
                return answer;
            const kestrix::dialogs::Answer next = queued.front();
            queued.erase(queued.begin());
            return next;
        });
        kestrix::dialogs::setChoiceHandler(
            [this](const kestrix::dialogs::Choice& c) { return choice ? choice(c) : 0; });
        kestrix::dialogs::setOpenFileHandler([this](const kestrix::dialogs::OpenFileRequest& r) {
            requests.push_back(r);
            return chosen;
        });
    }
    ~DialogAnswers() {
        kestrix::dialogs::setPromptHandler({});
        kestrix::dialogs::setChoiceHandler({});
        kestrix::dialogs::setOpenFileHandler({});
        kestrix::dialogs::clearDialogDrivers();
    }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // What was asked, in order.
    std::vector<kestrix::dialogs::Prompt> prompts;
    std::vector<kestrix::dialogs::OpenFileRequest> requests;
    // The answers to the next prompts, first first; then `answer` for every other one.
    std::vector<kestrix::dialogs::Answer> queued;
    kestrix::dialogs::Answer answer = kestrix::dialogs::Answer::Ok;
    // The button chosen in a choice (the first when unset: Overwrite, Wait for them).
    std::function<int(const kestrix::dialogs::Choice&)> choice;
    // What the open-file dialog gives back.
    std::optional<QString> chosen;
};
