import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "./ui/Button";
import { describeThrown, formatShellErrorReport, redactSessionTokens, stackOf, writeShellErrorLog } from "./shellErrorReport";

export interface ShellErrorBoundaryProps {
  fallbackTitle: string;
  /** A change of this value while a crash is shown drops the crash and renders the children again. */
  resetKey?: unknown;
  /** Where Reload goes: the address's hash is replaced by this one first (the page as it is without it). */
  reloadHash?: string;
  children?: ReactNode;
}

interface ShellErrorBoundaryState {
  error: unknown;
  caught: boolean;
}

function reloadAt(hash: string | undefined): void {
  // Replacing the entry tells no router: the page starts afresh at the new address.
  if (hash !== undefined) window.history.replaceState(window.history.state, "", hash);
  window.location.reload();
}

/**
 * Catches a crash of the views below it, logs it to the console and to the program's shell error
 * log, and shows the fallback with a way to reload.
 */
export class ShellErrorBoundary extends Component<ShellErrorBoundaryProps, ShellErrorBoundaryState> {
  state: ShellErrorBoundaryState = { error: null, caught: false };

  static getDerivedStateFromError(error: unknown): Partial<ShellErrorBoundaryState> {
    return { error, caught: true };
  }

  // Whatever goes wrong while reporting stays here: a failure thrown out of this method would take
  // the fallback away with it.
  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const { fallbackTitle } = this.props;
    try {
      // A crash whose text names a desk session is logged as text with its token redacted.
      const text = `${describeThrown(error)}\n${stackOf(error)}`;
      const redacted = redactSessionTokens(text);
      console.error(fallbackTitle, redacted === text ? error : redacted, info.componentStack);
    } catch {
      // a console that cannot show the value still leaves the log below
    }
    try {
      writeShellErrorLog(formatShellErrorReport(fallbackTitle, error, info));
    } catch {
      // the report is lost, the fallback stays
    }
  }

  componentDidUpdate(previous: ShellErrorBoundaryProps, previousState: ShellErrorBoundaryState): void {
    // Only a crash already shown is dropped: one caught in the very update that changed the key
    // belongs to the new key.
    if (previousState.caught && this.state.caught && !Object.is(previous.resetKey, this.props.resetKey)) {
      this.setState({ error: null, caught: false });
    }
  }

  render(): ReactNode {
    if (!this.state.caught) return this.props.children;
    return (
      <div
        role="alert"
        data-testid="shell-error-boundary"
        className="flex h-full min-h-0 flex-1 flex-col items-center justify-center gap-3 p-6 text-center"
      >
        <p className="text-sm text-foreground">{this.props.fallbackTitle}</p>
        <Button data-testid="shell-error-boundary-reload" variant="outline" size="sm" onClick={() => reloadAt(this.props.reloadHash)}>
          Reload
        </Button>
      </div>
    );
  }
}
