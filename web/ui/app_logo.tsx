// The product mark.
export function AppLogo({ size = 28 }: { size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 100 100"
      aria-hidden
      focusable="false"
      className="pointer-events-none shrink-0 select-none"
      fill="#523BAF"
    >
      <rect x="4" y="4" width="92" height="92" rx="24" />
      <circle cx="50" cy="50" r="22" fill="#fff" />
      <circle cx="50" cy="50" r="12" />
    </svg>
  );
}
