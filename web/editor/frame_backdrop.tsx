// The styled frame's image background on the preview. The picture is the host's, read as the export
// reads it: the web view decodes neither HEIC nor TIFF, and a CSS image it cannot decode paints
// nothing and says nothing.

import { useQuery } from "@tanstack/react-query";

import { normalizeError } from "../data/app_error";
import { api } from "../data/commands";
import { queryKeys } from "../data/query_keys";
import type { Background } from "./edit";
import { cssUrl } from "./stage";

type ImageBackground = Extract<Background, { kind: "image" }>;

export function useBackgroundImage(path: string | null) {
  return useQuery({
    queryKey: queryKeys.backgroundImage(path ?? ""),
    queryFn: () => api.previewBackgroundImage(path!),
    enabled: path !== null,
    // A chosen image is a copy named by its content, so its picture never changes.
    staleTime: Infinity,
  });
}

// Why the background image cannot be shown; null while it loads or once it shows.
export function backgroundImageProblem(query: ReturnType<typeof useBackgroundImage>): string | null {
  return query.isError ? normalizeError(query.error).message : null;
}

export function FrameBackdrop({ image }: { image: ImageBackground }) {
  const picture = useBackgroundImage(image.path);
  const problem = backgroundImageProblem(picture);
  if (problem) {
    return (
      <p className="absolute bottom-2.5 left-2.5 z-10 max-w-[90%] rounded-md bg-black/65 px-2 py-1 text-[11px] font-medium text-white backdrop-blur-md" role="status">
        {problem}
      </p>
    );
  }
  if (!picture.data) return null;
  return (
    <div
      className="pointer-events-none absolute inset-0 bg-center bg-no-repeat"
      data-testid="frame-backdrop"
      style={{
        backgroundImage: cssUrl(picture.data),
        backgroundSize: image.fit === "fit" ? "contain" : "cover",
        filter: image.blur > 0 ? `blur(${Math.min(1, image.blur) * 5}cqmin)` : undefined,
      }}
    />
  );
}
