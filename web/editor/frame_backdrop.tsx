// The styled frame's image background on the preview, as the export draws it.

import { chosenPictureProblem, useChosenPicture } from "../data/chosen_picture";
import type { Background } from "./edit";
import { cssUrl } from "./stage";

type ImageBackground = Extract<Background, { kind: "image" }>;

export function FrameBackdrop({ image }: { image: ImageBackground }) {
  const picture = useChosenPicture(image.path);
  const problem = chosenPictureProblem(picture);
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
