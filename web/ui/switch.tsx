import { Switch as SwitchPrimitive } from "radix-ui";

import { cn } from "./cn";

export function Switch({
  size = "md",
  className,
  ...props
}: { size?: "sm" | "md"; className?: string } & SwitchPrimitive.SwitchProps) {
  return (
    <SwitchPrimitive.Root
      className={cn(
        "inline-flex shrink-0 items-center rounded-full border border-transparent transition-colors duration-150",
        "bg-black/12 data-[state=checked]:bg-primary dark:bg-white/16 dark:data-[state=checked]:bg-primary",
        "disabled:opacity-45 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-ring",
        size === "md" ? "h-[22px] w-[38px]" : "h-[18px] w-[30px]",
        className,
      )}
      {...props}
    >
      <SwitchPrimitive.Thumb
        className={cn(
          "block rounded-full bg-white shadow-[0_1px_3px_rgb(0_0_0/0.25)] transition-transform duration-150",
          "translate-x-px",
          size === "md" ? "size-[18px] data-[state=checked]:translate-x-[17px]" : "size-3.5 data-[state=checked]:translate-x-[13px]",
        )}
      />
    </SwitchPrimitive.Root>
  );
}
