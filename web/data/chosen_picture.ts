// A picture the user chose into the media folder (a frame's background image, a project's still),
// shown as the export draws it: the host reads it with the exports' reader and answers a PNG, since
// the web view decodes neither HEIC nor TIFF, and a CSS image it cannot decode paints nothing and
// says nothing.

import { useQuery } from "@tanstack/react-query";

import { normalizeError } from "./app_error";
import { api } from "./commands";
import { queryKeys } from "./query_keys";

// `maxSide` asks for a smaller picture where it is shown small: the page keeps each one it was given
// while its screen is open.
export function useChosenPicture(path: string | null, maxSide?: number) {
  return useQuery({
    queryKey: queryKeys.chosenPicture(path ?? "", maxSide ?? null),
    queryFn: () => api.previewBackgroundImage(path!, maxSide),
    enabled: path !== null,
    // A chosen picture is a copy named by its content, so it never changes.
    staleTime: Infinity,
  });
}

// The host's sentence for why the picture cannot be shown; null while it loads or once it shows.
export function chosenPictureProblem(query: ReturnType<typeof useChosenPicture>): string | null {
  return query.isError ? normalizeError(query.error).message : null;
}
