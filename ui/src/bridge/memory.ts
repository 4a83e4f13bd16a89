import { errorText } from "./errors";
import { ListenerRegistry, once, type EventHandler, type Transport, type Unsubscribe } from "./transport";

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** A scripted reply: a value, or a function of the arguments giving a value or a promise of one. */
export type ScriptedReply = unknown | ((args: Record<string, unknown>) => unknown);

/**
 * The memory fake for tests: replies scripted per command, a log of every call, and `emit` to
 * send an event. Values cross it as JSON, as they do the real transports, so a test never shares
 * an object with the page. An unscripted command rejects as the native side does.
 */
export interface MemoryTransport extends Transport {
  readonly calls: RecordedCall[];
  /** Answers every later call of the command. */
  reply(cmd: string, reply: ScriptedReply): void;
  /** Answers the next call of the command only; queued before the standing reply. */
  replyOnce(cmd: string, reply: ScriptedReply): void;
  /** Rejects every later call of the command with the text. */
  fail(cmd: string, text: string): void;
  /** Sends an event to the listeners of the name, in the order they were added. */
  emit(name: string, payload?: unknown): void;
  listenerCount(name: string): number;
  callsOf(cmd: string): RecordedCall[];
  /** Plays the page inside the application window of that label; null plays a plain browser. */
  setWindowLabel(label: string | null): void;
}

function viaJson<T>(value: T): T {
  return value === undefined ? (null as T) : (JSON.parse(JSON.stringify(value)) as T);
}

export function createMemoryTransport(): MemoryTransport {
  const registry = new ListenerRegistry();
  const standing = new Map<string, ScriptedReply>();
  const queued = new Map<string, ScriptedReply[]>();
  const calls: RecordedCall[] = [];
  let label: string | null = null;

  const answer = async (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    const next = queued.get(cmd)?.shift();
    const reply = next !== undefined ? next : standing.get(cmd);
    if (reply === undefined) throw new Error(`command ${cmd} not found`);
    if (typeof reply !== "function") return reply;
    try {
      return await reply(args);
    } catch (e) {
      // The real transports always reject with an Error carrying the text.
      throw e instanceof Error ? e : new Error(errorText(e));
    }
  };

  return {
    calls,
    async invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
      const sent = viaJson(args);
      calls.push({ cmd, args: sent });
      return viaJson((await answer(cmd, sent)) as T);
    },
    async listen<T>(name: string, handler: EventHandler<T>): Promise<Unsubscribe> {
      return once(registry.add(name, handler as EventHandler));
    },
    reply(cmd, reply) {
      standing.set(cmd, reply);
    },
    replyOnce(cmd, reply) {
      const list = queued.get(cmd) ?? [];
      list.push(reply);
      queued.set(cmd, list);
    },
    fail(cmd, text) {
      standing.set(cmd, () => {
        throw new Error(text);
      });
    },
    emit(name, payload) {
      registry.emit(name, viaJson(payload));
    },
    listenerCount(name) {
      return registry.count(name);
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd);
    },
    windowLabel() {
      return label;
    },
    setWindowLabel(next) {
      label = next;
    },
  };
}
