#pragma once

// The addresses of the service's web pages that the main window opens, all
// on the public web site (https:// and the site host).

#include <wx/string.h>

wxString RegistrationPageAddress(const wxString& site);
wxString PremiumServicesPageAddress(const wxString& site);
wxString QuestionsPageAddress(const wxString& site);
// The feedback page with the program's version and the system description
// (blanks made "_"), percent-encoded as a query value.
wxString FeedbackPageAddress(const wxString& site, const wxString& version,
                             const wxString& systemDescription);
// Percent-encodes everything but unreserved ASCII characters, byte by byte of
// the UTF-8 form.
wxString PercentEncodeQueryValue(const wxString& value);
