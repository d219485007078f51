/*
 * Builds the shared MediaService on first use and never deletes it.
 */
#include "media/MediaService.h"

namespace kovane::native {

MediaService& MediaService::shared() {
  static MediaService* service = new MediaService();
  return *service;
}

}  // namespace kovane::native
