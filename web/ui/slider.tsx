import { Slider as SliderPrimitive } from "radix-ui";

import { cn } from "./cn";

// `overVideo`: the track is drawn light, to be seen over dark or black pictures in either theme.
export function Slider({
  thumbLabel,
  className,
  overVideo = false,
  ...props
}: { thumbLabel?: string; className?: string; overVideo?: boolean } & SliderPrimitive.SliderProps) {
  const thumbs = (props.value ?? props.defaultValue ?? [0]).length;
  return (
    <SliderPrimitive.Root
      className={cn(
        "relative flex h-5 w-full touch-none items-center select-none data-[disabled]:opacity-45",
        className,
      )}
      {...props}
    >
      <SliderPrimitive.Track
        className={cn(
          "relative h-1 grow overflow-hidden rounded-full",
          overVideo ? "bg-white/35" : "bg-black/10 dark:bg-white/14",
        )}
      >
        <SliderPrimitive.Range className="absolute h-full bg-primary" />
      </SliderPrimitive.Track>
      {Array.from({ length: thumbs }, (_, index) => (
        <SliderPrimitive.Thumb
          key={index}
          aria-label={thumbLabel}
          className={cn(
            "block size-3.5 rounded-full border border-black/10 bg-white shadow-[0_1px_3px_rgb(0_0_0/0.3)]",
            "transition-transform hover:scale-110 focus-visible:outline-2 focus-visible:outline-ring",
          )}
        />
      ))}
    </SliderPrimitive.Root>
  );
}
