#!/usr/bin/env python3
"""A network link of a test's own between SMB clients and their server: listens on LISTEN_PORT,
passes each connection on to SERVER_PORT (both on 127.0.0.1) and holds every piece of data for the
milliseconds that DELAY_FILE names (re-read ten times a second; 0 or no file: none) before passing
it on, in order, in each direction: the delay of a slow network each way. A connection the server
ends (a NAS switched off) ends for the client too.

    slow_link.py LISTEN_PORT SERVER_PORT DELAY_FILE
"""
import asyncio
import sys
import time

listen_port, server_port, delay_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
delay = 0.0


async def follow_delay():
    global delay
    while True:
        try:
            with open(delay_file) as f:
                delay = float(f.read().strip() or 0) / 1000
        except (OSError, ValueError):
            delay = 0.0
        await asyncio.sleep(0.1)


async def carry(reader, writer):
    """Everything from reader to writer, each piece held back by the delay, none reordered."""
    queue = asyncio.Queue()

    async def take():
        while True:
            data = await reader.read(65536)
            await queue.put((time.monotonic() + delay, data))
            if not data:
                return

    async def give():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                writer.close()
                return
            writer.write(data)
            await writer.drain()

    try:
        await asyncio.gather(take(), give())
    except (ConnectionError, OSError):
        writer.close()


async def serve(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", server_port)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(carry(client_reader, server_writer), carry(server_reader, client_writer),
                         return_exceptions=True)
    server_writer.close()
    client_writer.close()


async def main():
    asyncio.get_running_loop().create_task(follow_delay())
    server = await asyncio.start_server(serve, "127.0.0.1", listen_port)
    async with server:
        await server.serve_forever()


asyncio.run(main())
