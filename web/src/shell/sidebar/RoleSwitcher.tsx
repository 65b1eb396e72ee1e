import { cn } from "../../platform/ui/cn";

export const SWITCHABLE_ROLES = [
  { id: "admin", label: "Admin" },
  { id: "builder", label: "Builder" },
  { id: "sales", label: "Sales" },
  { id: "support", label: "Support" },
] as const;

export type SwitchableRole = (typeof SWITCHABLE_ROLES)[number]["id"];

export function RoleSwitcher({ role, onChange }: { role: string; onChange: (role: SwitchableRole) => void }) {
  return (
    <div role="group" aria-labelledby="role-switcher-title" data-testid="role-switcher" data-active-role={role} className="space-y-1.5">
      <div id="role-switcher-title" className="text-xs font-medium text-muted-foreground">
        Role
      </div>
      <div className="inline-flex rounded-md border border-border p-0.5">
        {SWITCHABLE_ROLES.map(({ id, label }) => (
          <button
            key={id}
            type="button"
            data-testid={`role-switcher-${id}`}
            aria-pressed={id === role}
            onClick={() => onChange(id)}
            className={cn(
              "rounded px-2.5 py-1 text-xs",
              id === role ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:bg-accent hover:text-foreground",
            )}
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
