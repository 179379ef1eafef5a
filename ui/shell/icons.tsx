export type MenuIconName = 'home' | 'school' | 'key' | 'pen';

const paths: Record<MenuIconName, string[]> = {
  home: ['M4 4h7v7H4z', 'M13 4h7v7h-7z', 'M4 13h7v7H4z', 'M13 13h7v7h-7z'],
  school: ['M3 10l9-6 9 6', 'M5 10v10h14V10', 'M10 20v-5h4v5', 'M12 7.5v2.5'],
  key: ['M14.5 4.5a5 5 0 1 1-3.9 8.1L4 19.2V21h3v-2h2v-2h2l1.6-1.6', 'M16 8h.01'],
  pen: ['M4 20l4-1 11-11-3-3L5 16z', 'M14 6l3 3'],
};

/** A line icon in the current text colour. */
export function MenuIcon({ name, size = 18 }: { name: MenuIconName; size?: number }) {
  return (
    <svg
      className="menu-icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.9}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {paths[name].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
