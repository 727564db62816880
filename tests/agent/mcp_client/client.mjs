// Starts `DRAVIK_BIN mcp` under the official MCP client, in folders of its
// own, and collects what the server writes to standard error. Shared by the
// server's tests and the end-to-end tests of the application's agent bridge.
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

// Long enough for propose's worst case (30 + 15 + 15 s) and status's 120 s.
export const CALL_OPTIONS = { timeout: 150000 };

export function dravikBinary() {
  const bin = process.env.DRAVIK_BIN;
  if (!bin) throw new Error('Set DRAVIK_BIN to the built dravik executable.');
  return bin;
}

// A temporary HOME with its XDG folders; `remove()` deletes it.
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), 'dravik-mcp-'));
  const env = {
    HOME: root,
    XDG_DATA_HOME: join(root, '.local/share'),
    XDG_CONFIG_HOME: join(root, '.config'),
    XDG_CACHE_HOME: join(root, '.cache'),
    XDG_STATE_HOME: join(root, '.local/state'),
    XDG_RUNTIME_DIR: join(root, 'run'),
  };
  for (const folder of Object.values(env)) mkdirSync(folder, { recursive: true, mode: 0o700 });
  return { root, env, supportDir: join(env.XDG_DATA_HOME, 'Dravik'), remove: () => rmSync(root, { recursive: true, force: true }) };
}

// The environment the server runs with: the sanitizers' settings and PATH
// from ours, the folders from `home`, and `extra`.
export function serverEnvironment(home, extra = {}) {
  const env = { PATH: process.env.PATH ?? '/usr/bin:/bin', LANG: 'C.UTF-8', ...home.env, ...extra };
  for (const key of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS', 'TSAN_OPTIONS', 'DRAVIK_FAKE_AGENT_APP'])
    if (process.env[key] !== undefined && env[key] === undefined) env[key] = process.env[key];
  return env;
}

// Connects a client named `name` to a new server process. Returns the
// client, its transport, the protocol version the server chose and a
// function giving the server's standard error so far.
export async function connect({ home, name = 'claude-code', env = {} } = {}) {
  const transport = new StdioClientTransport({
    command: dravikBinary(),
    args: ['mcp'],
    env: serverEnvironment(home, env),
    stderr: 'pipe',
  });
  let errorOutput = '';
  transport.stderr?.on('data', (chunk) => { errorOutput += chunk.toString(); });
  let protocolVersion;
  const setProtocolVersion = transport.setProtocolVersion?.bind(transport);
  transport.setProtocolVersion = (version) => {
    protocolVersion = version;
    setProtocolVersion?.(version);
  };
  const client = new Client({ name, version: '1.0.0' }, { capabilities: {} });
  await client.connect(transport, CALL_OPTIONS);
  return { client, transport, protocolVersion: () => protocolVersion, errorOutput: () => errorOutput };
}

// A sanitizer's report in the server's standard error, or nothing.
export function sanitizerReport(errorOutput) {
  const match = errorOutput.match(/(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|ThreadSanitizer|runtime error:)[^\n]*/);
  return match ? match[0] : null;
}
