import type { ComponentProps } from "react";
import { cn } from "./cn";

export type ButtonSize = "sm" | "default" | "icon";
export type ButtonVariant = "default" | "outline" | "ghost";

export interface ButtonProps extends ComponentProps<"button"> {
  size?: ButtonSize;
  variant?: ButtonVariant;
}

const BASE =
  "inline-flex items-center justify-center gap-1.5 rounded-md font-medium transition-colors focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50";

const SIZES: Record<ButtonSize, string> = {
  sm: "h-8 px-3 text-sm",
  default: "h-9 px-4 text-sm",
  icon: "h-8 w-8",
};

const VARIANTS: Record<ButtonVariant, string> = {
  default: "bg-primary text-primary-foreground hover:bg-primary/90",
  outline: "border border-border bg-background text-foreground shadow-xs hover:bg-accent hover:text-accent-foreground",
  ghost: "text-muted-foreground hover:bg-accent hover:text-accent-foreground",
};

/** The shared button; the caller's className comes last, so its classes win a conflict. */
export function Button({ size = "default", variant = "default", type = "button", className, ...rest }: ButtonProps) {
  return <button type={type} className={cn(BASE, SIZES[size], VARIANTS[variant], className)} {...rest} />;
}
