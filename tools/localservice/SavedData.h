// What the service keeps in a given data folder across restarts: the accounts'
// files (their bytes stay in the folder's body files), folders, contacts,
// download links and upload addresses (an unfinished upload with the bytes
// received, a finished one with the file it made), in the text file "state"
// beside the bodies. Sessions, tokens and test switches start afresh.
#pragma once

#include <string>

namespace pvlocal {

class ServiceModel;

class SavedData {
public:
    // The kept part of the model as text: one record a line, fields split by
    // tabs, in a fixed order (the same model gives the same text).
    static std::string Write(ServiceModel& model);
    // Adds what `text` holds to the model; bodies are opened from `folder`,
    // and a file whose body is gone is left out. Throws std::runtime_error on
    // a text it cannot read.
    static void Read(const std::string& text, ServiceModel& model, const std::string& folder);

    // Restores the state file of the model's data folder when there is one
    // (true), and removes bodies that no kept file or upload names (a removed
    // file's, a request's cut off by the stop).
    static bool Load(ServiceModel& model);
    // Writes the state file when the model's text differs from `last`, which
    // then holds the text written.
    static void Save(ServiceModel& model, std::string& last);
    // Removes the state file and the bodies from `folder`, so that the next
    // start is empty; other files stay.
    static void Reset(const std::string& folder);
};

}  // namespace pvlocal
