/*
 * Passes the key to the LanguageService instance and returns its answer unchanged.
 */
#include "services/StringExtensions.h"

#include "services/LanguageService.h"

namespace cragway {

std::string StringExtensions::Localize(const std::string& key) { return LanguageService::Instance().GetTextValue(key); }

}  // namespace cragway
